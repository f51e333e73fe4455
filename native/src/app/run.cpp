#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "config/description.h"
#include "assets/embedded.h"
#include "main_window.h"
#include "opener_plugin.h"
#include "shell/shell.h"
#include "vault/dispatch.h"

namespace tisko::app {
namespace {

// Asks that the main window be kept out of screen capture. GTK cannot do
// that, so the shell accepts the request without effect; the answer is
// ignored and start-up never fails here.
bool setup_main_window(shell::App& app) {
    if (shell::Window* main = app.get_window("main")) (void)main->set_content_protected(true);
    return true;
}

struct ContextJob {
    const shell::AssetTableData* assets;
    std::span<const std::uint8_t> icon;
    std::optional<shell::AppDescription> description;
    std::string error;
};

void* build_context_thread(void* p) {
    auto* job = static_cast<ContextJob*>(p);
    job->description = config::build_context(*job->assets, job->icon, job->error);
    return nullptr;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "tisko-notes: %s\n", message.c_str());
    std::exit(1);
}

// The key state: empty, so every start begins locked. It lives as long as
// the process; the key is never written anywhere.
vault::AppState& app_state() {
    static vault::AppState state;
    return state;
}

}  // namespace

int run(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation") automation = true;

    std::string error;
    auto made = shell::Builder::create(error);  // draws the per-run invoke key
    if (!made) fail(error);
    shell::Builder& builder = *made;
    builder.plugin(make_opener_plugin(config::kBridgeNames.internals));
    builder.setup(&setup_main_window);
    vault::AppState& state = app_state();

    // The description is built once, completely, on a short-lived thread
    // with a large stack, and joined at once.
    ContextJob job{&assets::page(), assets::window_icon_png(), std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    if (int rc = pthread_create(&thread, &attr, build_context_thread, &job); rc != 0)
        fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_attr_destroy(&attr);
    pthread_setname_np(thread, "tisko-context");
    pthread_join(thread, nullptr);
    if (!job.description) fail("cannot build the application description: " + job.error);

    builder.invoke_handler([&state](const shell::Invocation& inv, Reply& reply) {
        std::optional<MainWindowHost> window;
        if (inv.window) window.emplace(*inv.window);
        CommandContext ctx{{state, config::kIdentifier}, window ? &*window : nullptr};
        return dispatch_command(ctx, inv.name, inv.args_json, reply);
    });
    builder.options({automation});

    // Before anything touches a file: without a display there is no window.
    if (auto err = shell::open_display(config::kIdentifier)) fail(*err);
    auto app = builder.build(std::move(*job.description), error);
    if (!app) fail("error while running the application: " + error);
    return app->run();
}

}  // namespace tisko::app
