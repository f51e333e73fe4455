// Our own small window shell on GTK 3 and WebKitGTK 4.1: one window per
// description entry, each holding a web view that shows the page from the
// embedded asset table under the program's own scheme, a command bridge
// guarded by a per-run invoke key, plugins behind a table of grants, and
// WebKit's automation mode for WebKitWebDriver. It knows nothing of what the
// commands do: the description names everything the product calls its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/description.h"
#include "shell/plugin.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tisko::shell {

// A monitor's geometry in logical pixels, as GDK gives it, and its scale
// factor.
struct Monitor {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 1;
};

class Window {
public:
    Window(const WindowConfig& config, GtkWidget* window, WebKitWebView* view)
        : label_(config.label), window_(window), view_(view) {}

    const std::string& label() const { return label_; }
    GtkWidget* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }

    // GTK offers no way to keep a window out of screen capture: the request
    // is accepted and has no effect.
    Status set_content_protected(bool on);
    Status set_always_on_top(bool on);
    // In logical pixels.
    Status set_size(double width, double height);
    Status set_position(double x, double y);
    Status center();
    // The monitor the window is on (else the primary one); nullopt when
    // there is none.
    std::optional<Monitor> current_monitor();

private:
    std::string label_;
    GtkWidget* window_;
    WebKitWebView* view_;
    // The size last asked for: a resize takes effect only when the window
    // manager answers, so centring right after it must not use the old size.
    int requested_width_ = 0;
    int requested_height_ = 0;
};

// One plain command (not "plugin:") as the command handler sees it.
struct Invocation {
    std::string_view name;
    std::optional<std::string_view> args_json;
    Window* window;  // the calling window, if any
};
// False when the handler knows no such command.
using CommandHandler = std::function<bool(const Invocation&, Reply&)>;

class App;
using SetupHook = bool (*)(App&);

struct BuildOptions {
    bool automation = false;  // started by WebKitWebDriver ("--automation")
};

class Builder {
public:
    // Draws the per-run invoke key; nothing (with `error` set) when the
    // system's random source cannot be read.
    static std::optional<Builder> create(std::string& error);

    Builder& plugin(std::unique_ptr<Plugin> p);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(CommandHandler handler);
    Builder& options(BuildOptions opts);

    // Creates the windows (the display must be open: open_display), runs the
    // setup hook. Answers the application, or nothing with `error` set.
    std::unique_ptr<App> build(AppDescription description, std::string& error);

private:
    Builder() = default;

    std::string key_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    SetupHook setup_ = nullptr;
    CommandHandler handler_;
    BuildOptions options_;
};

class App {
public:
    ~App();
    Window* get_window(std::string_view label);
    // Runs the main loop until the last window closes; answers the exit code.
    int run();

    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// Starts the toolkit on the display, touching no file when there is none:
// the text naming the missing display, or nullopt. The windows carry
// `identifier` as their program name and class, so the desktop matches them
// to the installed entry of that name.
Status open_display(std::string_view identifier);

// The global script API: window.NativeShell.invoke(name, args), over the
// bridge of the given names.
std::string global_api_script(const BridgeNames& names);

}  // namespace tisko::shell
