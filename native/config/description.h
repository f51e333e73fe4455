// The compiled-in description of Tisko Notes: identity, the one window
// "main", the security settings, the page scripts, the package details, the
// window icon and the permission set. Fixed data; nothing is read at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/description.h"

namespace tisko::config {

inline constexpr const char* kProductName = "Tisko Notes";
inline constexpr const char* kVersion = "1.1.0";
// Reverse-domain, from the product name; the per-user data directory is
// named after it.
inline constexpr const char* kIdentifier = "com.tisko.notes";

// The complete description around the given asset table and window icon;
// nothing (with `error` set) when the fixed version or window pattern fails
// to parse, which cannot happen with the values below.
std::optional<shell::AppDescription> build_context(const shell::AssetTableData& assets,
                                                   std::span<const std::uint8_t> window_icon_png,
                                                   std::string& error);

// The permission set: the link-opener's open_url and reveal_item_in_dir
// granted to window "main" on the program's own pages; nothing else.
std::optional<shell::PermissionSet> build_permission_set(std::string& error);

// "1.1.0" into its three numbers.
bool parse_version(std::string_view text, unsigned& major, unsigned& minor, unsigned& patch);

}  // namespace tisko::config
