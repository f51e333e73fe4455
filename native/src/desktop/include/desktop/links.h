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
    bool authority;  // written "<name>://..."
    bool browser;  // also opened by the browser link
};
// The schemes of the link-opener: a clicked link is taken from the page for
// these, and open_url hands these to the desktop's opener. Web, mail and
// telephone addresses are a user's click; anything else (a file, a desktop
// entry, a script's own scheme) would let a note's contents start programs
// through the opener. The browser link opens only web and mail addresses.
inline constexpr LinkScheme kLinkSchemes[] = {
    {"http", true, true},
    {"https", true, true},
    {"mailto", false, true},
    {"tel", false, false},
};

// The link-opener's check: the address begins, byte for byte, with one of
// its schemes and ":" ("://" for a scheme with an authority).
bool opener_allows(std::string_view url);

// The browser link's check: the scheme (up to the first ":") is one of its
// schemes, compared without regard to case. Nothing is trimmed, so an address
// with leading blanks has no scheme and is refused; a NUL could not be
// handed on whole as one argument.
bool browser_address_allowed(std::string_view url);

// A mail address as it may be handed to the desktop: the "attach" and
// "attachment" fields of a mailto: address are left out (their names read
// in any case, percent-escapes decoded), since several mail clients attach
// the local file such a field names to the new message. Every other address,
// and the rest of a mail address, is given back as it stands.
std::string without_mail_attachments(std::string_view url);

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
