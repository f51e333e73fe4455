/*
 * Builds and runs the GTK windows hosting WebKit views of the program's own pages, and routes the
 * pages' command requests to plugins or a command handler. Builder::build opens the display, then
 * creates one web context and one user content manager shared by every view, and injects the
 * bridge and page scripts. It then creates each configured window and loads the pages only once
 * the content filter is installed. App::Impl owns that state, and every signal handler receives it
 * as user data. A bridge message without the right key gets no answer: its reply is held in a
 * bounded queue that empties when a page starts loading.
 */
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>

#include "base/dirs.h"
#include "shell/content_filter.h"
#include "shell/invoke_key.h"
#include "shell/opener.h"
#include "shell/resolve.h"
#include "shell/scripts.h"

namespace tisko::shell {

// ---------------------------------------------------------------- window

std::optional<std::string> Window::set_content_protected(bool on) {
    // Only records the request; no GTK call is made here.
    content_protection_requested_ = on;
    return std::nullopt;
}

std::optional<std::string> Window::set_always_on_top(bool on) {
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    return std::nullopt;
}

std::optional<std::string> Window::set_size(double width, double height) {
    // Written as negated comparisons so that NaN is refused too, since every comparison with NaN
    // is false.
    if (!(width > 0) || !(height > 0)) return "invalid window size";
    // Kept so that center() can use the size asked for before GTK has applied it. Values round to
    // nearest, halves away from zero: 799.5 becomes 800.
    requested_width_ = static_cast<int>(std::lround(width));
    requested_height_ = static_cast<int>(std::lround(height));
    gtk_window_resize(GTK_WINDOW(window_), requested_width_, requested_height_);
    return std::nullopt;
}

std::optional<std::string> Window::set_position(double x, double y) {
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(x)),
                    static_cast<int>(std::lround(y)));
    return std::nullopt;
}

namespace {
// The monitor holding the window once it has a GDK window, else the display's primary monitor; the
// result can still be null when the display reports no primary.
GdkMonitor* monitor_of(GtkWidget* window) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* gdk = gtk_widget_get_window(window);
    GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    return m ? m : gdk_display_get_primary_monitor(display);
}
}  // namespace

std::optional<std::string> Window::center() {
    GdkMonitor* m = monitor_of(window_);
    if (!m) return "no monitor";
    GdkRectangle area;
    gdk_monitor_get_workarea(m, &area);
    // Uses the size last passed to set_size, and asks GTK for the current size only when that
    // recorded size is not positive. Example: a work area at x 0 with width 1920 and w 800 gives x
    // = 0 + (1920 - 800) / 2 = 560.
    int w = requested_width_, h = requested_height_;
    if (w <= 0 || h <= 0) gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    return std::nullopt;
}

std::optional<desktop::MonitorInfo> Window::current_monitor() {
    GdkMonitor* m = monitor_of(window_);
    if (!m) return std::nullopt;
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);  // logical pixels
    // The device size is the logical size times the integer scale: 1280 by 800 logical at scale 2
    // reports 2560 by 1600. The origin stays in logical pixels.
    const int scale = gdk_monitor_get_scale_factor(m);
    desktop::MonitorInfo info;
    info.width_px = static_cast<std::uint32_t>(g.width * scale);
    info.height_px = static_cast<std::uint32_t>(g.height * scale);
    info.scale = scale;
    info.origin_x = g.x;
    info.origin_y = g.y;
    return info;
}

// ---------------------------------------------------------------- app

struct App::Impl {
    AppDescription description;
    // The invoke key that every bridge message must carry; the same text goes into the bridge
    // script.
    std::string key;
    std::vector<std::unique_ptr<Plugin>> plugins;
    CommandHandler handler;
    BuildOptions options;
    // Built from the table that description points to, so description must stay declared, and thus
    // initialized, before it.
    AssetTable assets{*description.assets};
    // Created in Builder::build, shared by every web view and released in the destructor.
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::vector<std::unique_ptr<Window>> windows;
    // Replies to dropped requests, held so that WebKit sends no automatic
    // answer; released when the page that sent them goes away.
    std::deque<WebKitScriptMessageReply*> dropped;
    // Windows not yet destroyed. The last destroy quits gtk_main, and run() skips the main loop
    // when this is zero.
    int open_windows = 0;
    // Where the content filter was compiled when the cache directory could
    // not take it; removed when the program ends.
    std::string temp_filter_dir;

    explicit Impl(AppDescription d) : description(std::move(d)) {}

    // Held replies are released first, then the content manager and the context. The temporary
    // filter directory is removed with any error swallowed through ec.
    ~Impl() {
        release_dropped();
        if (content) g_object_unref(content);
        if (context) g_object_unref(context);
        if (!temp_filter_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(temp_filter_dir, ec);
        }
    }

    void release_dropped() {
        for (auto* r : dropped) webkit_script_message_reply_unref(r);
        dropped.clear();
    }

    void drop(WebKitScriptMessageReply* reply) {
        // Holds at most 4096 replies, releasing the oldest first, so a page that keeps sending bad
        // requests cannot grow this queue without bound. The 4097th drop releases the first reply
        // held.
        constexpr std::size_t kMaxHeld = 4096;
        if (dropped.size() >= kMaxHeld) {
            webkit_script_message_reply_unref(dropped.front());
            dropped.pop_front();
        }
        // The reference taken here is the one that release_dropped and the cap above give back.
        dropped.push_back(webkit_script_message_reply_ref(reply));
    }

    Window* window_for(WebKitWebView* view) {
        for (auto& w : windows)
            if (w->web_view() == view) return w.get();
        return nullptr;
    }

    // True only when the view's URI is kOrigin itself or kOrigin followed by '/'. For an origin O,
    // "O" and "O/x" match but "Ox/" does not, so a host that merely starts with the same text is
    // not treated as the program's own page.
    bool own_page(WebKitWebView* view) const {
        const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
        if (!uri) return false;
        std::string_view u = uri;
        return u.substr(0, kOrigin.size()) == kOrigin &&
               (u.size() == kOrigin.size() || u[kOrigin.size()] == '/');
    }

    void handle(std::string_view name, const std::string& args_json, JSCContext* ctx, Window* window,
                Reply& reply);
};

namespace {

// Plugin arguments read straight from the page's value.
class JscArgs final : public PluginArgs {
public:
    // Borrows v_, which may be null; the caller keeps ownership and unrefs it after the plugin
    // returns.
    explicit JscArgs(JSCValue* v) : v_(v) {}
    // Yields nullopt when there is nothing to read, when the key is absent (read as undefined) or
    // when the property is not a string.
    std::optional<std::string> string(std::string_view key) const override {
        JSCValue* p = prop(key);
        if (!p) return std::nullopt;
        std::optional<std::string> out;
        if (jsc_value_is_string(p)) {
            char* s = jsc_value_to_string(p);
            out = s;
            g_free(s);
        }
        g_object_unref(p);
        return out;
    }
    // All or nothing: a single non-string element makes the whole result nullopt. The count comes
    // from the JS length property, converted to int32.
    std::optional<std::vector<std::string>> strings(std::string_view key) const override {
        JSCValue* p = prop(key);
        if (!p) return std::nullopt;
        std::optional<std::vector<std::string>> out;
        if (jsc_value_is_array(p)) {
            JSCValue* len = jsc_value_object_get_property(p, "length");
            int n = jsc_value_to_int32(len);
            g_object_unref(len);
            std::vector<std::string> items;
            bool ok = true;
            for (int i = 0; i < n && ok; ++i) {
                JSCValue* item = jsc_value_object_get_property_at_index(p, static_cast<guint>(i));
                if (jsc_value_is_string(item)) {
                    char* s = jsc_value_to_string(item);
                    items.emplace_back(s);
                    g_free(s);
                } else {
                    ok = false;
                }
                g_object_unref(item);
            }
            if (ok) out = std::move(items);
        }
        g_object_unref(p);
        return out;
    }

private:
    // Returns a new reference that the caller must unref, or null when v_ is missing or not an
    // object.
    JSCValue* prop(std::string_view key) const {
        if (!v_ || !jsc_value_is_object(v_)) return nullptr;
        std::string k(key);
        return jsc_value_object_get_property(v_, k.c_str());
    }
    JSCValue* v_;
};

// A string property's UTF-8 bytes, whole: a NUL inside stays part of it.
std::optional<std::string> string_property(JSCValue* obj, const char* name) {
    // An absent or non-string property yields nullopt, which on_bridge_message treats as a missing
    // key, command name or argument text.
    JSCValue* p = jsc_value_object_get_property(obj, name);
    std::optional<std::string> out;
    if (p && jsc_value_is_string(p)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(p);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        out = std::string(data ? data : "", size);
        g_bytes_unref(bytes);
    }
    if (p) g_object_unref(p);
    return out;
}

// Made from bytes with an explicit length, so a NUL inside text reaches the page as well.
JSCValue* new_string(JSCContext* ctx, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
    g_bytes_unref(bytes);
    return v;
}

// The answer goes back as {ok: true, json: <the JSON text>} or {ok: false,
// error: <text>}. The bridge script parses the text itself: a value crossing
// to the page as an object would lose the order of its members.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* ctx, const Reply& r) {
    // Exactly one of json or error is set. The bridge script resolves only when ok is true and
    // json is a string.
    JSCValue* envelope = jsc_value_new_object(ctx, nullptr, nullptr);
    JSCValue* ok = jsc_value_new_boolean(ctx, r.ok ? TRUE : FALSE);
    JSCValue* body = new_string(ctx, r.ok ? r.value_json : r.error);
    jsc_value_object_set_property(envelope, "ok", ok);
    jsc_value_object_set_property(envelope, r.ok ? "json" : "error", body);
    g_object_unref(ok);
    g_object_unref(body);
    webkit_script_message_reply_return_value(reply, envelope);
    g_object_unref(envelope);
}

// Every path returns TRUE: the reply is either answered through send_reply or kept in dropped.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    // A request without the right key is dropped with no answer at all.
    if (!msg || !jsc_value_is_object(msg)) {
        app->drop(reply);
        return TRUE;
    }
    auto key = string_property(msg, "key");
    if (!key || !keys_equal(*key, app->key)) {
        app->drop(reply);
        return TRUE;
    }
    // The bridge script sends the arguments as JSON text, made and checked
    // in the page.
    auto cmd = string_property(msg, "cmd");
    auto args_json = string_property(msg, "args");
    Reply r;
    // The envelope is built in the JS context the message came from.
    JSCContext* ctx = jsc_value_get_context(msg);
    // A message with a valid key and cmd 'x' but no args text gets the second refusal, not a call.
    if (!cmd) {
        r.reject("invalid command request: no command name");
    } else if (!args_json) {
        r.reject("invalid command request: the arguments are not JSON text");
    } else {
        // The shell has one window; the message handler is shared by it.
        Window* window = app->windows.empty() ? nullptr : app->windows.front().get();
        app->handle(*cmd, *args_json, ctx, window, r);
    }
    send_reply(reply, ctx, r);
    return TRUE;
}

// Registered for kScheme in Builder::build and answered from app->assets against kOrigin. The
// references taken here are given back by hand: the bytes once the stream holds them, and the
// response and stream after finishing.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    AssetResponse a = resolve_asset(app->assets, uri ? uri : "", kOrigin);
    if (!a.ok) {
        GError* err = g_error_new_literal(g_quark_from_static_string("tisko-assets"), 404, a.error.c_str());
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    const gsize size = a.body.size();
    // The vector moves to the heap so its buffer outlives this call; the GBytes free function
    // deletes it when the last reference goes.
    auto* body = new std::vector<std::uint8_t>(std::move(a.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, a.content_type.c_str());
    // The type also as a header, where the page's fetch() can read it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", a.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Only navigation and new-window decisions are examined. Returning FALSE leaves every other
// decision, and every URI that is not file:, to WebKit's default handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    // Both handled decision types are navigation policy decisions, so this cast holds.
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    // The page cannot reach the disk by URL: no file: navigation, which also
    // keeps a file dropped on the window from replacing the page.
    if (uri && g_str_has_prefix(uri, "file:")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Replies held for a page that is being replaced can go.
    if (event == WEBKIT_LOAD_STARTED) static_cast<App::Impl*>(data)->release_dropped();
}

// Automation is given the first window's existing view rather than a new one, or null when no
// window was created.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    return app->windows.empty() ? nullptr : app->windows.front()->web_view();
}

// Reports the product name and the package version to the automation client; package 1.4.2 is
// passed as 1, 4 and 2.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->description.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(app->description.package.major),
                                        static_cast<guint64>(app->description.package.minor),
                                        static_cast<guint64>(app->description.package.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

// Returns a new reference, or null for empty data, for a loader that cannot be made or for bytes
// that fail to decode. The pixbuf belongs to the loader, so it is reffed before the loader is
// released.
GdkPixbuf* icon_from_png(std::span<const std::uint8_t> png) {
    if (png.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* pix = nullptr;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pix = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pix) g_object_ref(pix);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pix;
}

}  // namespace

// Names that split_plugin_command recognizes must pass the permission check before any plugin
// runs. Every other name goes to the command handler with its JSON text still unparsed. Both paths
// reject with "Command <name> not found" when nothing takes the command.
void App::Impl::handle(std::string_view name, const std::string& args_json, JSCContext* ctx, Window* window,
                       Reply& reply) {
    if (auto pc = split_plugin_command(name)) {
        // The window label fills the first two fields, and the third says whether the view shows
        // the program's own origin. With no window, both labels are empty and the site is not the
        // program's own page.
        CallSite site{window ? std::string_view(window->label()) : std::string_view{},
                      window ? std::string_view(window->label()) : std::string_view{},
                      window && own_page(window->web_view())};
        if (!is_allowed(description.permissions, name, site)) {
            reply.reject(acl_refusal(name));
            return;
        }
        for (auto& p : plugins) {
            if (p->name() != pc->plugin) continue;
            // The JSON text is parsed in the page's context. A parse failure leaves an exception
            // there, which is cleared, and the plugin then gets args without an object, so every
            // read returns nullopt.
            JSCValue* args = jsc_value_new_from_json(ctx, args_json.c_str());
            if (jsc_context_get_exception(ctx)) {
                jsc_context_clear_exception(ctx);
                if (args) g_object_unref(args);
                args = nullptr;
            }
            JscArgs a(args);
            PluginContext pctx{description.permissions, window};
            // Only the first plugin whose name matches is asked; its false return means it has no
            // such command.
            if (!p->handle(pc->command, a, pctx, reply)) reply.reject("Command " + std::string(name) + " not found");
            if (args) g_object_unref(args);
            return;
        }
        reply.reject("Command " + std::string(name) + " not found");
        return;
    }
    Invocation inv{name, std::string_view(args_json), window,
                   window ? std::string_view(window->label()) : std::string_view{}};
    // With no handler set, every command that is not a plugin command is refused.
    if (!handler || !handler(inv, reply)) reply.reject("Command " + std::string(name) + " not found");
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::~App() = default;

Window* App::get_window(std::string_view label) {
    for (auto& w : impl_->windows)
        if (w->label() == label) return w.get();
    return nullptr;
}

// Returns at once when no window was created, since nothing would then call gtk_main_quit.
int App::run() {
    if (impl_->open_windows > 0) gtk_main();
    return 0;
}

// ---------------------------------------------------------------- builder

Builder::Builder() {
    // The key is made once per Builder, before anything else. The program exits when no randomness
    // can be read, since every bridge message is checked against this key.
    auto key = new_invoke_key();
    if (!key) {
        std::fprintf(stderr, "tisko-notes: cannot read the system's random source for the invoke key\n");
        std::exit(1);
    }
    key_ = std::move(*key);
}

Builder& Builder::plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    setup_ = hook;
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}
Builder& Builder::options(BuildOptions opts) {
    options_ = opts;
    return *this;
}

namespace {

// An empty variable counts as unset.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

[[noreturn]] void no_display() {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "tisko-notes: cannot open a display (DISPLAY=%s); the program needs a graphical session\n",
                 display && *display ? display : "unset");
    std::exit(1);
}

// Opens the display, touching no file when there is none. GDK's Wayland
// backend asks GLib for the runtime directory, which, with XDG_RUNTIME_DIR
// unset, falls back to the cache directory and creates it; yet without that
// variable a Wayland display named relative to it cannot be reached at all.
void open_display() {
    // With neither display variable set, GTK is never started.
    if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) no_display();
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Limits GDK to X11 when the runtime directory is unknown, no backend was chosen, and the
    // Wayland display is not an absolute path. WAYLAND_DISPLAY=wayland-0 without XDG_RUNTIME_DIR
    // thus uses X11, while an absolute WAYLAND_DISPLAY keeps Wayland allowed.
    if (!env_set("XDG_RUNTIME_DIR") && !env_set("GDK_BACKEND") && !(wayland && *wayland == '/'))
        gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) no_display();
}

}  // namespace

// Returns null and sets error when there is no asset table or the setup hook fails. Without a
// display, the program exits inside open_display instead.
std::unique_ptr<App> Builder::build(AppDescription description, std::string& error) {
    // The windows carry the application identifier as their X11 class (both
    // halves of WM_CLASS) and Wayland app id, so the desktop matches them to
    // the installed entry of the same name. The program name must be set
    // before GTK starts; GTK's start-up resets the class, so that comes after.
    if (!description.identifier.empty()) g_set_prgname(description.identifier.c_str());
    // Before anything touches a file: without a display there is no window.
    open_display();
    if (!description.identifier.empty()) gdk_set_program_class(description.identifier.c_str());
    if (!description.assets) {
        error = "no asset table";
        return nullptr;
    }
    auto impl = std::make_unique<App::Impl>(std::move(description));
    App::Impl& a = *impl;
    a.key = key_;
    a.plugins = std::move(plugins_);
    a.handler = std::move(handler_);
    a.options = options_;
    const AppDescription& d = a.description;

    // The web view's own storage lives beside the vault's data directory,
    // never inside it. Without any home it goes below "/".
    const std::string data_dir =
        base::join_path(base::data_home().value_or("/.local/share"), d.identifier + ".webview");
    const std::string cache_dir = base::join_path(base::cache_home().value_or("/.cache"), d.identifier + ".webview");
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    a.context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(a.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // &a stays valid for the program's life because Impl is on the heap and only its owning
    // pointer moves into App.
    webkit_web_context_register_uri_scheme(a.context, std::string(kScheme).c_str(), on_scheme_request, &a,
                                           nullptr);
    if (a.options.automation) {
        webkit_web_context_set_automation_allowed(a.context, TRUE);
        g_signal_connect(a.context, "automation-started", G_CALLBACK(on_automation_started), &a);
    }

    // Page scripts: the bridge first, then each plugin's script, then the
    // description's scripts; top frame only, and only on the program's own
    // pages, so a foreign page never sees the key.
    a.content = webkit_user_content_manager_new();
    const std::string own_pages = std::string(kOrigin) + "/*";
    const char* allow[] = {own_pages.c_str(), nullptr};
    auto add_script = [&](const std::string& src) {
        if (src.empty()) return;
        WebKitUserScript* s = webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow,
                                                     nullptr);
        webkit_user_content_manager_add_script(a.content, s);
        webkit_user_script_unref(s);
    };
    // Added first so that it captures the channel and built-ins before any later script can change
    // them.
    add_script(bridge_script(a.key));
    for (auto& p : a.plugins) add_script(p->page_script());
    // The description's page scripts are injected only when global_script_api is set.
    if (d.security.global_script_api)
        for (const PageScript& s : d.page_scripts) add_script(s.source);
    const std::string handler_name(kBridgeHandler);
    // The detailed signal name ties this handler to the single registered handler name. It is
    // connected before that handler is registered.
    g_signal_connect(a.content, ("script-message-with-reply-received::" + handler_name).c_str(),
                     G_CALLBACK(on_bridge_message), &a);
    webkit_user_content_manager_register_script_message_handler_with_reply(a.content, handler_name.c_str(),
                                                                           nullptr);

    // One pixbuf for all windows; each window takes its own reference, and the one from
    // icon_from_png is dropped after the loop.
    GdkPixbuf* icon = icon_from_png(d.window_icon_png);
    // Each window's page loads once the content filter is in force.
    std::vector<std::pair<WebKitWebView*, std::string>> loads;
    for (const WindowConfig& wc : d.windows) {
        if (!wc.create) continue;
        GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(win), wc.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(win), static_cast<int>(std::lround(wc.width)),
                                    static_cast<int>(std::lround(wc.height)));
        gtk_window_set_resizable(GTK_WINDOW(win), wc.resizable);
        gtk_window_set_decorated(GTK_WINDOW(win), wc.decorations);
        gtk_window_set_deletable(GTK_WINDOW(win), wc.closable);
        gtk_window_set_keep_above(GTK_WINDOW(win), wc.always_on_top);
        gtk_window_set_keep_below(GTK_WINDOW(win), wc.always_on_bottom);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), wc.skip_taskbar);
        gtk_window_set_accept_focus(GTK_WINDOW(win), wc.focus);
        gtk_window_set_focus_on_map(GTK_WINDOW(win), wc.focus);
        if (wc.visible_on_all_workspaces) gtk_window_stick(GTK_WINDOW(win));
        // A position is applied only when both x and y are given.
        if (wc.x && wc.y) gtk_window_move(GTK_WINDOW(win), static_cast<int>(*wc.x), static_cast<int>(*wc.y));
        if (wc.center) gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
        if (icon) gtk_window_set_icon(GTK_WINDOW(win), icon);

        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", a.context,
                                                  "user-content-manager", a.content,
                                                  "is-controlled-by-automation", a.options.automation,
                                                  nullptr));
        WebKitSettings* s = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_javascript(s, !wc.javascript_disabled);
        webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
        webkit_settings_set_enable_developer_extras(s, wc.devtools.value_or(false));
        if (wc.user_agent) webkit_settings_set_user_agent(s, wc.user_agent->c_str());
        // Under automation the page's console goes to standard output, for
        // the test logs.
        webkit_settings_set_enable_write_console_messages_to_stdout(s, a.options.automation);
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &a);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &a);
        // A page's window.close() destroys the GTK window, which counts down open_windows.
        g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), win);
        gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));

        ++a.open_windows;
        // The unary plus turns the lambda, which captures nothing, into a plain function pointer
        // that G_CALLBACK can cast.
        g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                             auto* impl = static_cast<App::Impl*>(p);
                             if (--impl->open_windows == 0) gtk_main_quit();
                         }),
                         &a);

        a.windows.push_back(std::make_unique<Window>(wc, win, view));
        std::string url = wc.url;
        // A URL without a scheme goes under kOrigin: "index.html" and "/index.html" both become
        // kOrigin followed by "/index.html".
        if (url.find("://") == std::string::npos)
            url = std::string(kOrigin) + (url.empty() || url.front() != '/' ? "/" : "") + url;
        loads.emplace_back(view, std::move(url));
        if (wc.fullscreen) gtk_window_fullscreen(GTK_WINDOW(win));
        if (wc.maximized) gtk_window_maximize(GTK_WINDOW(win));
        if (wc.visible) gtk_widget_show_all(win);
    }
    if (icon) g_object_unref(icon);

    // Nothing the page shows may reach another host: the pages load only
    // after the filter is in place (loaded from the cache in a moment, or
    // compiled there on the first start). Should it fail everywhere, the
    // pages load all the same; the message is on standard error.
    FilterStores stores{cache_dir + "/content-filters", [&a]() {
                            // The fallback store: a fresh temporary directory, recorded in
                            // temp_filter_dir so the destructor deletes it. An empty string
                            // reports that none could be made.
                            GError* err = nullptr;
                            gchar* dir = g_dir_make_tmp("tisko-notes-filter-XXXXXX", &err);
                            if (!dir) {
                                g_error_free(err);
                                return std::string();
                            }
                            a.temp_filter_dir = dir;
                            g_free(dir);
                            return a.temp_filter_dir;
                        }};
    // The loads list moves into the callback, which ignores its success flag and loads every page
    // either way.
    install_offline_filter(a.content, std::move(stores), [loads = std::move(loads)](bool) {
        for (const auto& [view, url] : loads) webkit_web_view_load_uri(view, url.c_str());
    });

    auto app = std::make_unique<App>(std::move(impl));
    // The setup hook sees the finished App before build returns; if it fails, the App is discarded
    // and the caller gets null.
    if (setup_ && !setup_(*app)) {
        error = "the setup hook failed";
        return nullptr;
    }
    return app;
}

}  // namespace tisko::shell
