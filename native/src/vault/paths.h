// Where the data directory is, and how a profile name becomes the name of its
// directory.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tisko::vault {

// <data home>/<app identifier>; the data home is $XDG_DATA_HOME when it is
// set, not empty and absolute, else ~/.local/share. "unknown path" when no
// home directory is known.
Result<std::string> base_dir(std::string_view app_identifier);

// Keeps letters and digits of any script (Alphabetic, or a number category
// Nd/Nl/No), "_" and "-"; drops everything else. May answer "".
std::string clean_profile_name(std::string_view name);

// <base_dir>/profiles/<cleaned name>, or "Invalid profile name" when nothing
// is left. Touches nothing on disk.
Result<std::string> profile_dir(std::string_view app_identifier, std::string_view name);

}  // namespace tisko::vault
