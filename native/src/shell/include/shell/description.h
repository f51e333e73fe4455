// The fixed description of the application that the shell is built from:
// identity, the names its page scripts and scheme go by, the window list,
// the page scripts, the window icon, the plugin grants and the asset table.
// Made once at start-up, read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/asset_table.h"
#include "shell/grants.h"

namespace tisko::shell {

struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // a page of the asset table
    std::string title;
    double width = 800.0;
    double height = 600.0;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false, maximized = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    std::optional<std::string> user_agent;
    bool javascript_disabled = false;
    std::optional<bool> devtools;
};

struct PageScript {
    std::string name;
    std::string source;
};

// The version the automation session reports.
struct Version {
    unsigned major = 0, minor = 0, patch = 0;
};

// The names the shell's page plumbing goes by: the URL scheme the page is
// served under ("<scheme>://localhost/"), the script message handler the
// bridge posts to, and the hidden window property that holds the bridge.
struct BridgeNames {
    std::string scheme;
    std::string message_handler;
    std::string internals;
};

struct AppDescription {
    std::string product_name;
    std::string program_name;  // the program's file name, which its messages start with
    std::string identifier;  // names the web view's storage and the windows' class
    Version version;
    BridgeNames names;
    std::vector<WindowConfig> windows;
    bool global_script_api = true;  // put page_scripts into the pages
    std::vector<PageScript> page_scripts;  // put into every page, in order
    std::span<const std::uint8_t> window_icon_png;
    std::span<const Grant> grants;
    // WebKit content-blocker rules every load of the web view is checked
    // against; the pages load once they are in force. Empty: none.
    std::string content_filter_rules;
    AssetTableData const* assets = nullptr;
};

}  // namespace tisko::shell
