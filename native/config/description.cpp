#include "config/description.h"

#include <charconv>

#include "shell/scripts.h"

namespace tisko::config {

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
                                                   std::span<const std::uint8_t> window_icon_png,
                                                   std::string& error) {
    shell::AppDescription d;
    d.product_name = kProductName;
    d.version = kVersion;
    d.identifier = kIdentifier;
    d.frontend_dist = "../src";

    // Everything but title and size keeps the shell's defaults.
    shell::WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = kProductName;
    main.width = 1000.0;
    main.height = 700.0;
    d.windows.push_back(main);

    // No content-security policy: every page file is served unchanged.
    d.security = shell::SecurityConfig{};

    d.page_scripts = {{"global script API", shell::global_api_script()},
                      {"link-opener API", shell::opener_api_script()}};

    d.package.name = kProductName;
    d.package.version = kVersion;
    if (!parse_version(kVersion, d.package.major, d.package.minor, d.package.patch)) {
        error = std::string("invalid version ") + kVersion;
        return std::nullopt;
    }
    d.package.authors = kAuthors;
    d.package.description = kDescription;

    d.window_icon_png = window_icon_png;
    auto permissions = build_permission_set(error);
    if (!permissions) return std::nullopt;
    d.permissions = std::move(*permissions);
    d.assets = &assets;
    return d;
}

}  // namespace tisko::config
