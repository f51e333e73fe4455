// The fixed description of the application that the shell is built from:
// identity, the window list, the security settings, the page scripts, the
// package details, the window icon, the permission set and the asset table.
// Made once at start-up, read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/asset_table.h"
#include "shell/permissions.h"

namespace tisko::shell {

struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // a page of the asset table
    std::string title = "Tisko Notes";
    double width = 800.0;
    double height = 600.0;
    std::optional<double> x, y;
    bool center = false;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool resizable = true;
    bool maximizable = true, minimizable = true, closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false, maximized = false;
    bool transparent = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop = true;     // dropped files are the shell's, never a navigation
    bool zoom_hotkeys = false; // the page has its own zoom keys
    std::optional<std::string> user_agent;
    bool incognito = false;    // storage is kept between runs
    bool javascript_disabled = false;
    std::optional<bool> devtools;
};

struct SecurityConfig {
    std::optional<std::string> csp;      // none: files are served unchanged
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool local_file_protocol = false;    // the page cannot load disk files by URL
    bool global_script_api = true;
};

struct PageScript {
    std::string name;
    std::string source;
};

struct PackageInfo {
    std::string name;
    std::string version;
    unsigned major = 0, minor = 0, patch = 0;
    std::string authors;
    std::string description;
};

struct AppDescription {
    std::string product_name;
    std::string version;
    std::string identifier;     // names the per-user data directory
    std::string frontend_dist;  // relative to the native configuration
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::vector<PageScript> page_scripts;  // put into every page, in order
    PackageInfo package;
    std::span<const std::uint8_t> window_icon_png;
    PermissionSet permissions;
    AssetTableData const* assets = nullptr;
};

}  // namespace tisko::shell
