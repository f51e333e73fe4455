#include "config/description.h"

#include <charconv>

#include "opener_plugin.h"
#include "shell/shell.h"

namespace tisko::config {

namespace {

constexpr shell::Grant kGrants[] = {
    {"plugin:opener|open_url", "main"},
    {"plugin:opener|reveal_item_in_dir", "main"},
};

// The web view fetches nothing from another host: every http and https load
// is blocked except those of the web-font service the page's style sheet
// takes its fonts from, and those only as what the fonts need: the style
// sheet of font faces from one host, the font files from the other. A
// picture, a medium or a fetch naming these hosts, as a note may, stays
// blocked; notes can hold no style sheet of their own.
constexpr std::string_view kOfflineRules = R"JSON([
  {"trigger": {"url-filter": "^https?://"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^https://fonts\\.googleapis\\.com/", "resource-type": ["style-sheet"]},
   "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^https://fonts\\.gstatic\\.com/", "resource-type": ["font"]},
   "action": {"type": "ignore-previous-rules"}}
])JSON";

}  // namespace

std::span<const shell::Grant> grants() { return kGrants; }

bool parse_version(std::string_view text, unsigned& major, unsigned& minor, unsigned& patch) {
    unsigned* parts[] = {&major, &minor, &patch};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        if (ec != std::errc() || next == p) return false;
        p = next;
        if (i < 2) {
            if (p == end || *p != '.') return false;
            ++p;
        }
    }
    return p == end;
}

std::optional<shell::AppDescription> build_context(const shell::AssetTableData& assets,
                                                   std::span<const std::uint8_t> window_icon_png, std::string& error) {
    shell::AppDescription d;
    d.product_name = kProductName;
    d.program_name = kProgram;
    d.identifier = kIdentifier;
    if (!parse_version(kVersion, d.version.major, d.version.minor, d.version.patch)) {
        error = std::string("invalid version ") + kVersion;
        return std::nullopt;
    }
    d.names = kBridgeNames;

    // Everything but title and size keeps the shell's defaults.
    shell::WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = kProductName;
    main.width = 1000.0;
    main.height = 700.0;
    d.windows.push_back(main);

    d.page_scripts = {{"global script API", shell::global_api_script(kBridgeNames)},
                      {"link-opener API", app::opener_api_script()}};
    d.window_icon_png = window_icon_png;
    d.grants = grants();
    d.content_filter_rules = std::string(kOfflineRules);
    d.assets = &assets;
    return d;
}

}  // namespace tisko::config
