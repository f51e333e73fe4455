// The compiled-in description of Tisko Notes: identity, the one window
// "main", the security settings, the page scripts, the package details, the
// window icon and the permission set. Fixed data; nothing is read at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config/package_details.h"
#include "shell/description.h"

namespace tisko::config {

// The complete description around the given asset table and window icon;
// nothing (with `error` set) when the fixed version or window pattern fails
// to parse, which cannot happen with the fixed values.
std::optional<shell::AppDescription> build_context(const shell::AssetTableData& assets,
                                                   std::span<const std::uint8_t> window_icon_png,
                                                   std::string& error);

// The permission set: the link-opener's open_url and reveal_item_in_dir
// granted to window "main" on the program's own pages; nothing else.
std::optional<shell::PermissionSet> build_permission_set(std::string& error);

// "1.1.0" into its three numbers.
bool parse_version(std::string_view text, unsigned& major, unsigned& minor, unsigned& patch);

}  // namespace tisko::config
