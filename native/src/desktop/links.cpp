#include <glib.h>

#include "base/spawn.h"
#include "base/syserr.h"
#include "desktop/links.h"

namespace tisko::desktop {

namespace {

// The child is reaped by the main loop whenever it ends; what it reports is
// never read.
void reap_later(pid_t pid) {
    g_child_watch_add(
        pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool opener_allows(std::string_view url) {
    for (const LinkScheme& s : kLinkSchemes) {
        if (!url.starts_with(s.name)) continue;
        std::string_view rest = url.substr(s.name.size());
        if (rest.starts_with(s.authority ? "://" : ":")) return true;
    }
    return false;
}

bool browser_address_allowed(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return false;
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = ascii_lower(url.substr(0, colon));
    for (const LinkScheme& s : kLinkSchemes)
        if (s.browser && scheme == s.name) return true;
    return false;
}

Status launch_opener(std::string_view target) {
    pid_t pid = 0;
    if (int err = base::spawn_program("xdg-open", {std::string(target)}, {.stdin_from_dev_null = true}, pid))
        return std::string("Failed to execute child process \u201cxdg-open\u201d (") + g_strerror(err) + ")";
    reap_later(pid);
    return std::nullopt;
}

Status open_browser(std::string_view url) {
    if (!browser_address_allowed(url)) return std::string("Only http, https and mailto addresses can be opened");
    pid_t pid = 0;
    if (int err = base::spawn_program("xdg-open", {std::string(url)}, {}, pid)) return base::system_error_text(err);
    reap_later(pid);
    return std::nullopt;
}

}  // namespace tisko::desktop
