// The compiled-in description of Tisko Notes: identity, the names of its
// page plumbing, the one window "main", the page scripts, the window icon
// and the plugin grants. Fixed data; nothing is read at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config/package_details.h"
#include "shell/description.h"

namespace tisko::config {

// The scheme the page is served under, the bridge's message handler and
// the window property holding the bridge.
inline const shell::BridgeNames kBridgeNames{"tisko", "tiskoShell", "__TISKO_INTERNALS__"};

// The plugin commands the page may call: the link-opener's open_url and
// reveal_item_in_dir, from window "main" on the program's own pages; nothing
// else.
std::span<const shell::Grant> grants();

// The complete description around the given asset table and window icon;
// nothing (with `error` set) when the fixed version fails to parse, which
// cannot happen with the fixed value.
std::optional<shell::AppDescription> build_context(const shell::AssetTableData& assets,
                                                   std::span<const std::uint8_t> window_icon_png, std::string& error);

// "1.1.0" into its three numbers.
bool parse_version(std::string_view text, unsigned& major, unsigned& minor, unsigned& patch);

}  // namespace tisko::config
