/*
 * Implements the plugin named "opener". handle serves open_url and reveal_item_in_dir: it checks
 * the arguments and rejects with a text before calling any desktop link operation, and it returns
 * false for every other command. The plugin's page script is built once, at construction. It turns
 * left clicks on new-window links (target _blank, Ctrl or Shift) into open_url calls.
 * opener_api_script is separate: it adds a frozen opener object to window.NativeShell.
 */
#include "opener_plugin.h"

#include <filesystem>

#include "desktop/links.h"

namespace tisko::app {

namespace {

class Opener final : public shell::Plugin {
public:
    explicit Opener(std::string click_script) : click_script_(std::move(click_script)) {}

    std::string_view name() const override { return "opener"; }
    std::string page_script() const override { return click_script_; }

    // Returns true for both of its commands, whether the reply resolved or rejected.
    bool handle(std::string_view command, const shell::PluginArgs& args, Reply& reply) override {
        if (command == "open_url") {
            auto url = args.string("url");
            if (!url) {
                reply.reject("invalid args `url` for command `open_url`: expected a string");
                return true;
            }
            // The opener is handed a C string, which a NUL would end: it
            // would open a shorter address than the one asked for.
            if (url->find('\0') != std::string::npos) {
                reply.reject("invalid args `url` for command `open_url`: an address cannot hold a NUL character");
                return true;
            }
            if (!desktop::opener_allows(*url)) {
                reply.reject(opener_refusal(*url));
                return true;
            }
            // The address as returned by without_mail_attachments is what gets launched. A launch
            // error is rejected with its text, and success resolves to null.
            if (auto err = desktop::launch_opener(desktop::without_mail_attachments(*url)))
                reply.reject("Failed to open url: " + *err);
            else reply.resolve("null");
            return true;
        }
        if (command == "reveal_item_in_dir") {
            // A "paths" array is preferred, and a lone "path" string becomes a one-element list.
            // key records which name arrived so that error texts quote it.
            std::string key = "paths";
            auto paths = args.strings(key);
            if (!paths) {
                if (auto one = args.string("path")) {
                    key = "path";
                    paths = std::vector<std::string>{*one};
                }
            }
            if (!paths || paths->empty()) {
                reply.reject("invalid args `paths` for command `reveal_item_in_dir`: expected paths");
                return true;
            }
            // As with an address: a NUL would end the path, and its folder or
            // a shorter path would be revealed instead.
            for (const std::string& p : *paths) {
                if (p.find('\0') != std::string::npos) {
                    reply.reject("invalid args `" + key +
                                 "` for command `reveal_item_in_dir`: a path cannot hold a NUL character");
                    return true;
                }
            }
            // Every path is checked before any is revealed, so one empty, relative or missing path
            // rejects the whole call. The error_code overload makes a failed check count as
            // missing instead of throwing.
            for (const std::string& p : *paths) {
                std::error_code ec;
                if (p.empty() || p.front() != '/' || !std::filesystem::exists(p, ec)) {
                    reply.reject("path does not exist: " + p);
                    return true;
                }
            }
            if (auto err = desktop::reveal_items(*paths)) reply.reject("Failed to reveal item: " + *err);
            else reply.resolve("null");
            return true;
        }
        return false;
    }

private:
    std::string click_script_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_opener_plugin(std::string_view internals) {
    return std::make_unique<Opener>(opener_click_script(internals));
}

std::string opener_refusal(std::string_view url) { return "Not allowed to open url " + std::string(url); }

// The protocols text matches URL.protocol, which keeps the trailing colon; for schemes named x and
// y it becomes 'x:', 'y:'.
std::string opener_click_script(std::string_view internals) {
    // Every scheme the opener opens is taken from the page.
    std::string protocols;
    for (const desktop::LinkScheme& s : desktop::kLinkSchemes)
        protocols += std::string(protocols.empty() ? "" : ", ") + "'" + std::string(s.name) + ":'";
    // The script does nothing if the internals property is absent. It also ignores clicks already
    // prevented and non-left or Meta/Alt clicks. It takes the first A element on the composed
    // path, so links inside shadow roots count, and it reads SVG hrefs through baseVal.
    return R"JS((function () {
  'use strict';
  var internals = window.)JS" +
           std::string(internals) + R"JS(;
  if (!internals) return;
  var invoke = internals.invoke;
  var URLType = URL;
  var protocols = [)JS" +
           protocols + R"JS(];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = typeof e.composedPath === 'function' ? e.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n && typeof n.nodeName === 'string' && n.nodeName.toUpperCase() === 'A') { link = n; break; }
    }
    if (!link) return;
    var href = typeof link.href === 'string' ? link.href
      : (link.href && typeof link.href.baseVal === 'string' ? link.href.baseVal : '');
    if (!href) return;
    var target = typeof link.target === 'string' ? link.target
      : (link.target && typeof link.target.baseVal === 'string' ? link.target.baseVal : '');
    if (!(target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URLType(href, document.baseURI); } catch (_) { return; }
    if (protocols.indexOf(url.protocol) < 0) return;
    e.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch(function (err) {
      console.error('Opening a link failed:', err);
    });
  });
})();
)JS";
}

// Runs at most once per page because it returns when shell.opener already exists; revealItemInDir
// wraps a single path in an array.
std::string opener_api_script() {
    return R"JS((function () {
  'use strict';
  var shell = window.NativeShell;
  if (!shell || shell.opener) return;
  var invoke = shell.invoke;
  shell.opener = Object.freeze({
    openUrl: function (url) { return invoke('plugin:opener|open_url', { url: url }); },
    openPath: function (path) { return invoke('plugin:opener|open_path', { path: path }); },
    revealItemInDir: function (paths) {
      return invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] });
    }
  });
  Object.freeze(shell);
})();
)JS";
}

}  // namespace tisko::app
