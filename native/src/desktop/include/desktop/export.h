// Export: the save dialog (the desktop portal, else zenity) and the chosen
// file written with the page's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tisko::desktop {

// The save dialog's one filter, chosen by the file name's ending (byte for
// byte, so case-sensitive); nullopt when no known ending matches.
struct SaveFilter {
    std::string_view name;  // "Markdown"
    std::string_view extension;  // "md"
};
std::optional<SaveFilter> save_filter_for(std::string_view filename);

// The name the save dialog suggests. It is only ever a name: a "/" (from a
// note's title) would make the dialogs treat it as a folder path, so each one
// becomes "_", as does a NUL; bytes that are not UTF-8 become U+FFFD.
std::string suggested_save_name(std::string_view default_filename);

// Asks where to save, then writes content there. The chosen path (as UTF-8,
// U+FFFD for bytes that are not), nullopt when the user chose none, or the
// error text.
Result<std::optional<std::string>> export_file(std::string_view default_filename,
                                               std::span<const std::uint8_t> content);

}  // namespace tisko::desktop
