// Our own small window shell on GTK 3 and WebKitGTK 4.1: one window per
// description entry, each holding a web view that shows the page from the
// embedded asset table under the program's own scheme, a command bridge
// guarded by a per-run invoke key, plugins behind a permission set, and
// WebKit's automation mode for WebKitWebDriver.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/description.h"
#include "shell/plugin.h"
#include "desktop/window.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tisko::shell {

// The program's own URL scheme; pages live at "tisko://localhost/".
inline constexpr std::string_view kScheme = "tisko";
inline constexpr std::string_view kOrigin = "tisko://localhost";

// One plain command (not "plugin:") as the command handler sees it.
struct Invocation {
    std::string_view name;
    std::optional<std::string_view> args_json;
    desktop::WindowHost* window;
    std::string_view window_label;
};
// False when the handler knows no such command.
using CommandHandler = std::function<bool(const Invocation&, Reply&)>;

class App;
using SetupHook = bool (*)(App&);

class Window final : public desktop::WindowHost {
public:
    Window(const WindowConfig& config, GtkWidget* window, WebKitWebView* view)
        : label_(config.label), window_(window), view_(view) {}

    const std::string& label() const { return label_; }
    GtkWidget* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    // GTK offers no way to keep a window out of screen capture: the request
    // is accepted and has no effect.
    std::optional<std::string> set_content_protected(bool on);
    bool content_protection_requested() const { return content_protection_requested_; }

    std::optional<std::string> set_always_on_top(bool on) override;
    std::optional<std::string> set_size(double width, double height) override;
    std::optional<std::string> set_position(double x, double y) override;
    std::optional<std::string> center() override;
    std::optional<desktop::MonitorInfo> current_monitor() override;

private:
    std::string label_;
    GtkWidget* window_;
    WebKitWebView* view_;
    bool content_protection_requested_ = false;
    // The size last asked for: a resize takes effect only when the window
    // manager answers, so centring right after it must not use the old size.
    int requested_width_ = 0;
    int requested_height_ = 0;
};

struct BuildOptions {
    bool automation = false;  // started by WebKitWebDriver ("--automation")
};

class Builder {
public:
    // Draws the invoke key; ends the process when the random source fails.
    Builder();
    Builder& plugin(std::unique_ptr<Plugin> p);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(CommandHandler handler);
    Builder& options(BuildOptions opts);
    const std::string& invoke_key() const { return key_; }

    // Initialises the toolkit (ending the process with a message when there
    // is no display), creates the windows, runs the setup hook. Answers the
    // application, or nothing with `error` set.
    std::unique_ptr<App> build(AppDescription description, std::string& error);

private:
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

}  // namespace tisko::shell
