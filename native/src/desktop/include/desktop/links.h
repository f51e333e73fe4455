// Addresses and files handed to the desktop: the one table of link schemes,
// the two checks read from it, and the calls that start the desktop's
// opener or its file manager.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tisko::desktop {

struct LinkScheme {
    std::string_view name;  // "https"
    bool opened;  // handed to the desktop's opener
    bool authority;  // written "<name>://..."
};
// The schemes a clicked link is taken from the page for. Only web and mail
// addresses are opened; anything else (a file, a desktop entry, a script's
// own scheme) would let a note's contents start programs through the opener.
inline constexpr LinkScheme kLinkSchemes[] = {
    {"http", true, true},
    {"https", true, true},
    {"mailto", true, false},
    {"tel", false, false},
};

// The link-opener's check: the address begins, byte for byte, with an
// opened scheme and ":" ("://" for a scheme with an authority).
bool opener_allows(std::string_view url);

// The browser link's check: the scheme (up to the first ":") is an opened
// one, compared without regard to case. Nothing is trimmed, so an address
// with leading blanks has no scheme and is refused; a NUL could not be
// handed on whole as one argument.
bool browser_address_allowed(std::string_view url);

// Starts the desktop's opener on target (standard input on /dev/null) and
// lets the main loop reap it; GLib's words for why it could not start.
Status launch_opener(std::string_view target);

// The browser link: "Only http, https and mailto addresses can be opened",
// or the system's text when the opener cannot start. Not waited for.
Status open_browser(std::string_view url);

// Shows the items in the file manager (FileManager1 on the session bus),
// else opens the folder of the first one; "invalid path: <path>" for a path
// that has no file URI.
Status reveal_items(const std::vector<std::string>& paths);

}  // namespace tisko::desktop
