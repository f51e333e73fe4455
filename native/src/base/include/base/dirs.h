// The user's home and the XDG base directories under it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tisko::base {

// a and b with exactly one "/" added between them (none when a ends in "/").
std::string join_path(std::string_view a, std::string_view b);

// $HOME when set and not empty, else the user database's home when that is
// not empty; nothing when neither gives one.
std::optional<std::string> home_dir();

// $XDG_DATA_HOME (or $XDG_CACHE_HOME) when set, not empty and absolute; else
// ~/.local/share (or ~/.cache); nothing without a home.
std::optional<std::string> data_home();
std::optional<std::string> cache_home();

}  // namespace tisko::base
