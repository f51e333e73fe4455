// The web view fetches nothing from another host: a content filter blocks
// every http and https load, whatever asks for it (pictures, style sheets,
// fonts, media, frames, fetches), except the web-font service the page's
// style sheet takes its fonts from. WebKit compiles the rules into a store
// on disk; the compiled filter is kept under the cache directory and loaded
// from there on later starts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tisko::shell {

// The rules, in WebKit's content-blocker JSON.
std::string_view offline_filter_rules();
// The name the compiled rules are stored under; it changes with the rules,
// so a store never hands back an older rule set.
std::string offline_filter_identifier();

// Puts the filter into `content`: loaded from the store in `store_dir`, or
// compiled into it; when that directory cannot be used, compiled into a
// fresh temporary directory (made and removed by the caller's
// `temp_dir`). Calls `ready` once, from the main loop, when the filter is in
// force (true) or could not be made at all (false, after a message on
// standard error).
struct FilterStores {
    std::string store_dir;
    std::function<std::string()> temp_dir;  // answers an empty text when none can be made
};
void install_offline_filter(WebKitUserContentManager* content, FilterStores stores,
                            std::function<void(bool)> ready);

}  // namespace tisko::shell
