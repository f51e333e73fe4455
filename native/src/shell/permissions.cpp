/*
 * Evaluates the permission set: glob matching of window labels and URL scopes, and the decision
 * whether a plugin command may run from a given call site.
 */
#include "shell/permissions.h"

#include <algorithm>

namespace tisko::shell {

// After a mismatch that follows a star, the star swallows one more text character and matching
// resumes after it. For example, "a*c" against "abc": the star first takes nothing, 'c' fails on
// 'b', then the star takes "b" and 'c' matches.
bool glob_match(std::string_view p, std::string_view t) {
    // Iterative matcher with one backtrack point: linear in practice.
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::optional<WindowPattern> WindowPattern::compile(std::string_view pattern) {
    if (pattern.empty()) return std::nullopt;
    WindowPattern w;
    w.text_ = std::string(pattern);
    return w;
}

bool WindowPattern::matches(std::string_view label) const { return glob_match(text_, label); }

bool UrlScope::allows(std::string_view url) const {
    auto hit = [&](const std::string& p) { return glob_match(p, url); };
    // Needs at least one allow match and no deny match; an empty allow list refuses every URL.
    return std::any_of(allow.begin(), allow.end(), hit) && std::none_of(deny.begin(), deny.end(), hit);
}

bool is_allowed(const PermissionSet& set, std::string_view command, const CallSite& site) {
    // An entry in the denied list overrides any grant for the same command.
    if (std::find(set.denied.begin(), set.denied.end(), command) != set.denied.end()) return false;
    auto it = set.grants.find(command);
    if (it == set.grants.end()) return false;
    for (const CommandGrant& g : it->second) {
        // A grant limited to local origins is skipped, not failed, so another grant of the same
        // command can still allow the call.
        if (g.local_origin_only && !site.local_origin) continue;
        auto match = [](const std::vector<WindowPattern>& ps, std::string_view label) {
            return std::any_of(ps.begin(), ps.end(), [&](const WindowPattern& p) { return p.matches(label); });
        };
        if (match(g.windows, site.window_label) || match(g.webviews, site.webview_label)) return true;
    }
    return false;
}

std::string acl_refusal(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return PluginCommand{rest, {}};
    return PluginCommand{rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace tisko::shell
