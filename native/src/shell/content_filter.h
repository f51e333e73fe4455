// A content filter that the web view applies to every load, whatever asks
// for it (pictures, style sheets, fonts, media, frames, fetches). WebKit
// compiles the rules into a store on disk; the compiled filter is kept there
// and loaded from it on later starts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tisko::shell {

// The name the compiled rules are stored under; it changes with the rules,
// so a store never hands back an older rule set.
std::string filter_identifier(std::string_view rules);

// Puts the filter of `rules` (WebKit's content-blocker JSON) into `content`:
// loaded from the store in `store_dir`, or compiled into it; when that
// directory cannot be used, compiled into a fresh temporary directory (made
// and removed by the caller's `temp_dir`). Calls `ready` once, from the main
// loop, when the filter is in force (true) or could not be made at all
// (false, after "<program>: the offline content filter could not be made
// (<why>)" on standard error).
struct FilterStores {
    std::string store_dir;
    std::function<std::string()> temp_dir;  // answers an empty text when none can be made
};
void install_content_filter(WebKitUserContentManager* content, std::string rules, std::string program,
                            FilterStores stores, std::function<void(bool)> ready);

}  // namespace tisko::shell
