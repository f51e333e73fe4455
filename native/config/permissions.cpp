#include "config/description.h"

namespace tisko::config {

std::optional<shell::PermissionSet> build_permission_set(std::string& error) {
    shell::PermissionSet set;
    set.capability = "main-window-capability";
    for (const char* command : {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"}) {
        auto main = shell::WindowPattern::compile("main");
        if (!main) {
            error = "invalid window pattern main";
            return std::nullopt;
        }
        shell::CommandGrant grant;
        grant.local_origin_only = true;
        grant.windows.push_back(std::move(*main));
        set.grants[command].push_back(std::move(grant));
    }
    // Only web and mail addresses reach the desktop's opener; "tel:" and every
    // other scheme are refused.
    set.plugin_scopes["opener"].allow = {"mailto:*", "http://*", "https://*"};
    return set;
}

}  // namespace tisko::config
