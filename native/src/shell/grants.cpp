/*
 * Checks plugin commands against a flat grant list and splits plugin command names. A row matches
 * only on the exact command and window text, and no row helps a page the program does not serve
 * itself.
 */
#include "shell/grants.h"

namespace tisko::shell {

bool granted(std::span<const Grant> grants, std::string_view command, std::string_view window, bool own_page) {
    if (!own_page) return false;
    for (const Grant& g : grants)
        if (g.command == command && g.window == window) return true;
    return false;
}

std::string acl_refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    std::size_t bar = rest.find('|');
    // A name with no bar gives the whole rest as the plugin and an empty command.
    if (bar == std::string_view::npos) return PluginCommand{rest, {}};
    return PluginCommand{rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace tisko::shell
