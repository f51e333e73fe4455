// Which plugin commands ("plugin:<plugin>|<command>") the page may call, and
// from where. The program's own commands are not plugin commands and are
// never checked here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tisko::shell {

// A plugin command the page may call: its full name and the one window that
// may call it, from a page the program serves itself. Anything without a row
// is refused.
struct Grant {
    std::string_view command;  // "plugin:<plugin>|<command>"
    std::string_view window;  // a window label, compared whole
};

// Whether a row grants command to the window; never when the calling page is
// not one of the program's own.
bool granted(std::span<const Grant> grants, std::string_view command, std::string_view window, bool own_page);

// "Command <name> not allowed by ACL"
std::string acl_refusal(std::string_view command);

// Splits "plugin:<plugin>|<command>"; nothing when the name is not of that form.
struct PluginCommand {
    std::string_view plugin;
    std::string_view command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace tisko::shell
