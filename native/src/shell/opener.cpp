/*
 * Implements the opener plugin. open_url hands an address to the desktop's default handler once
 * the permission set's "opener" URL scope allows it, reveal_item_in_dir shows existing absolute
 * paths in the file manager, and open_path always refuses. The page script catches qualifying link
 * clicks and sends them to open_url through the bridge's invoke, so opening a link goes through
 * the same grant check as any other call.
 */
#include "shell/opener.h"

#include <filesystem>

#include "desktop/links.h"

namespace tisko::shell {
namespace {

class Opener final : public Plugin {
public:
    std::string_view name() const override { return "opener"; }
    std::string page_script() const override { return opener_click_script(); }

    // Answers true for every command it knows, including refused ones, so the caller reports the
    // rejection; it answers false only for an unknown command name.
    bool handle(std::string_view command, const PluginArgs& args, const PluginContext& ctx,
                Reply& reply) override {
        if (command == "open_url") {
            auto url = args.string("url");
            if (!url) {
                reply.reject("invalid args `url` for command `open_url`: expected a string");
                return true;
            }
            // With no "opener" scope at all, every URL is refused, the same as with a scope that
            // does not allow it.
            auto scope = ctx.permissions.plugin_scopes.find("opener");
            if (scope == ctx.permissions.plugin_scopes.end() || !scope->second.allows(*url)) {
                reply.reject(opener_refusal(*url));
                return true;
            }
            if (auto err = desktop::launch_opener(*url)) reply.reject("Failed to open url: " + *err);
            else reply.resolve("null");
            return true;
        }
        if (command == "reveal_item_in_dir") {
            auto paths = args.strings("paths");
            // A lone "path" string is accepted in place of a "paths" list.
            if (!paths) {
                if (auto one = args.string("path")) paths = std::vector<std::string>{*one};
            }
            if (!paths || paths->empty()) {
                reply.reject("invalid args `paths` for command `reveal_item_in_dir`: expected paths");
                return true;
            }
            for (const std::string& p : *paths) {
                // This is the non-throwing exists(): a path whose status cannot be read counts as
                // missing, and one bad path fails the whole request before anything is revealed.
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
        if (command == "open_path") {
            // Never granted; kept so that a grant would not meet a missing command.
            reply.reject("opening paths is not supported");
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<Opener>(); }

std::string opener_refusal(std::string_view url) {
    return "Not allowed to open url " + std::string(url);
}

std::string opener_click_script() {
    // Captures invoke and URL once, when the script runs. It acts only on plain primary clicks (no
    // meta or alt) on the nearest anchor in the composed path, including SVG anchors read through
    // baseVal, and only for target _blank or ctrl/shift. The address is resolved against the
    // document base, and only http, https, mailto and tel links are forwarded; all others go to
    // the page as usual.
    return R"JS((function () {
  'use strict';
  var internals = window.__TISKO_INTERNALS__;
  if (!internals) return;
  var invoke = internals.invoke;
  var URLType = URL;
  var protocols = ['http:', 'https:', 'mailto:', 'tel:'];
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

}  // namespace tisko::shell
