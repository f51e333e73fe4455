/*
 * Routes each command from a page and wraps the running application's state. Names that
 * split_plugin_command does not split go to the app's command handler. Plugin commands must first
 * pass the grants check, which needs a window, and then go to the plugin of that name with
 * arguments parsed from JSON. Anything unmatched is rejected as not found.
 */
#include <gtk/gtk.h>

#include "app_impl.h"
#include "bridge.h"
#include "shell/grants.h"

namespace tisko::shell {

void App::Impl::handle(std::string_view name, const std::string& args_json, JSCContext* ctx, Window* window,
                       Reply& reply) {
    auto pc = split_plugin_command(name);
    if (!pc) {
        Invocation inv{name, std::string_view(args_json), window};
        if (!handler || !handler(inv, reply)) reply.reject("Command " + std::string(name) + " not found");
        return;
    }
    // The check uses the window's label and whether its view shows one of the program's own pages.
    if (!window || !granted(description.grants, name, window->label(), own_page(window->web_view()))) {
        reply.reject(acl_refusal(name));
        return;
    }
    for (auto& p : plugins) {
        if (p->name() != pc->plugin) continue;
        g_autoptr(JSCValue) args = jsc_value_new_from_json(ctx, args_json.c_str());
        // Unparsable JSON leaves an exception on the context; clearing it and nulling args lets
        // JscArgs get a null value.
        if (jsc_context_get_exception(ctx)) {
            jsc_context_clear_exception(ctx);
            g_clear_object(&args);
        }
        JscArgs a(args);
        if (!p->handle(pc->command, a, reply)) reply.reject("Command " + std::string(name) + " not found");
        return;
    }
    reply.reject("Command " + std::string(name) + " not found");
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::~App() = default;

Window* App::get_window(std::string_view label) {
    for (auto& w : impl_->windows)
        if (w->label() == label) return w.get();
    return nullptr;
}

int App::run() {
    // With no window open, run returns at once instead of blocking in gtk_main.
    if (impl_->open_windows > 0) gtk_main();
    return 0;
}

}  // namespace tisko::shell
