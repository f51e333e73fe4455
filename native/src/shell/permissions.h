// The permission set under which the page may call plugin commands
// ("plugin:<plugin>|<command>"). The program's own commands are not in it
// and are never checked against it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tisko::shell {

// A window-label pattern; "*" stands for any run of characters.
class WindowPattern {
public:
    // Nothing when the pattern is not well formed (empty).
    static std::optional<WindowPattern> compile(std::string_view pattern);
    bool matches(std::string_view label) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

struct CommandGrant {
    bool local_origin_only = true;  // only pages the program serves itself
    std::vector<WindowPattern> windows;
    std::vector<WindowPattern> webviews;
};

// Allow and deny entries of a plugin scope, each a URL pattern whose "*"
// stands for the rest of the address.
struct UrlScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    bool allows(std::string_view url) const;
};

struct PermissionSet {
    std::string capability;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> grants;  // full command name
    std::vector<std::string> denied;
    std::map<std::string, UrlScope, std::less<>> plugin_scopes;
};

// Where a call comes from.
struct CallSite {
    std::string_view window_label;
    std::string_view webview_label;
    bool local_origin = false;  // the calling page is one of the program's own
};

// Whether any grant lets this plugin command run from this call site.
bool is_allowed(const PermissionSet& set, std::string_view command, const CallSite& site);

// "Command <name> not allowed by ACL"
std::string acl_refusal(std::string_view command);

// Splits "plugin:<plugin>|<command>"; nothing when the name is not of that form.
struct PluginCommand {
    std::string_view plugin;
    std::string_view command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tisko::shell
