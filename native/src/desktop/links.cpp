/*
 * Checks link addresses against kLinkSchemes and hands accepted ones to xdg-open through
 * spawn_program, and GLib's main loop reaps each child later. opener_allows needs an exact,
 * case-sensitive scheme prefix followed by "://" or ":". browser_address_allowed instead
 * lower-cases everything up to the first colon and checks the browser flag. open_browser also
 * removes attachment fields from mailto addresses before it launches the opener.
 */
#include <glib.h>

#include "base/hex.h"
#include "base/spawn.h"
#include "base/syserr.h"
#include "desktop/links.h"

namespace tisko::desktop {

namespace {

// The child is reaped by the main loop whenever it ends; what it reports is
// never read.
void reap_later(pid_t pid) {
    // Reaping happens only when this process's GLib main loop runs after the child ends.
    g_child_watch_add(
        pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A field's name as a mail client reads it: percent-escapes decoded, in
// lower case.
std::string field_name(std::string_view field) {
    // Without "=", find gives npos and substr takes the whole field, so a bare "attach" is still
    // matched.
    std::string_view raw = field.substr(0, field.find('='));
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        int hi = 0;
        int lo = 0;
        // Both digits must exist and be hex, so "%6" at the end, or "%zz", is kept literally;
        // "%61ttach" decodes to "attach".
        if (raw[i] == '%' && i + 2 < raw.size() && (hi = base::hex_digit_value(raw[i + 1])) >= 0 &&
            (lo = base::hex_digit_value(raw[i + 2])) >= 0) {
            name += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            name += raw[i];
        }
    }
    return ascii_lower(name);
}

}  // namespace

std::string without_mail_attachments(std::string_view url) {
    std::size_t query = url.find('?');
    // For example, "mailto:a@b?attach=/x&subject=hi" becomes "mailto:a@b?subject=hi". The first
    // field that is kept takes "?", and the later ones take "&".
    if (query == std::string_view::npos || ascii_lower(url.substr(0, 7)) != "mailto:") return std::string(url);
    std::string out(url.substr(0, query));
    char separator = '?';
    std::string_view fields = url.substr(query + 1);
    for (;;) {
        std::size_t amp = fields.find('&');
        std::string_view field = fields.substr(0, amp);
        const std::string name = field_name(field);
        if (name != "attach" && name != "attachment") {
            out += separator;
            out += field;
            separator = '&';
        }
        if (amp == std::string_view::npos) break;
        fields.remove_prefix(amp + 1);
    }
    return out;
}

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
    // "MailTo:x" gives the scheme "mailto" and is accepted. "tel:1" is in the table but has no
    // browser flag, so it is refused.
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
    // Unlike launch_opener, this child inherits this process's standard input.
    if (int err = base::spawn_program("xdg-open", {without_mail_attachments(url)}, {}, pid))
        return base::system_error_text(err);
    reap_later(pid);
    return std::nullopt;
}

}  // namespace tisko::desktop
