// Building the application from its description, step by step: the web
// context, the page scripts and the bridge, then each window with its web
// view, then the setup hook.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "app_impl.h"
#include "base/dirs.h"
#include "bridge.h"
#include "content_filter.h"
#include "invoke_key.h"
#include "scheme.h"
#include "scripts.h"

namespace tisko::shell {

namespace {

// The window's top frame shows the program's page and nothing else: the
// only navigations it takes are the page's own load, started by the shell,
// and a reload of that page. A link, a form or a script's change of location
// is refused whatever its target (another page of the program, a fragment, a
// web or mail address), so nothing a note holds can take the window away
// from the page, or lose what was typed a moment before.
bool own_navigation(App::Impl& a, WebKitWebView* view, WebKitNavigationAction* action, const char* uri) {
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) return a.own_page(view);
    if (!uri || webkit_navigation_action_is_redirect(action)) return false;
    auto it = std::find_if(a.pending_loads.begin(), a.pending_loads.end(),
                           [&](const auto& load) { return load.first == view && load.second == uri; });
    if (it == a.pending_loads.end()) return false;
    a.pending_loads.erase(it);
    return true;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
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
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        !own_navigation(*static_cast<App::Impl*>(data), view, action, uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Replies held for a page that is being replaced can go.
    if (event == WEBKIT_LOAD_STARTED) static_cast<App::Impl*>(data)->release_dropped();
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    return app->windows.empty() ? nullptr : app->windows.front()->web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    const Version& v = app->description.version;
    g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->description.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

GdkPixbuf* icon_from_png(std::span<const std::uint8_t> png) {
    if (png.empty()) return nullptr;
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    if (!gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader, nullptr)) {
        gdk_pixbuf_loader_close(loader, nullptr);
        return nullptr;
    }
    GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader);
    return pix ? GDK_PIXBUF(g_object_ref(pix)) : nullptr;
}

// The application's state, taking over the description and what the
// builder gathered.
std::unique_ptr<App::Impl> adopt(AppDescription description, std::string key,
                                 std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler,
                                 BuildOptions options) {
    auto impl = std::make_unique<App::Impl>(std::move(description));
    impl->key = std::move(key);
    impl->plugins = std::move(plugins);
    impl->handler = std::move(handler);
    impl->options = options;
    return impl;
}

// The web context: its storage, its cache model, the program's own scheme
// and, when asked, automation.
// The web view's own storage lives beside the vault's data directory, never
// inside it. Without any home it goes below "/".
std::string web_view_data_dir(const AppDescription& d) {
    return base::join_path(base::data_home().value_or("/.local/share"), d.identifier + ".webview");
}
std::string web_view_cache_dir(const AppDescription& d) {
    return base::join_path(base::cache_home().value_or("/.cache"), d.identifier + ".webview");
}

void make_web_context(App::Impl& a) {
    const AppDescription& d = a.description;
    const std::string data_dir = web_view_data_dir(d);
    const std::string cache_dir = web_view_cache_dir(d);
    g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    a.context = webkit_web_context_new_with_website_data_manager(data);
    webkit_web_context_set_cache_model(a.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(a.context, d.names.scheme.c_str(), on_scheme_request, &a, nullptr);
    if (a.options.automation) {
        webkit_web_context_set_automation_allowed(a.context, TRUE);
        g_signal_connect(a.context, "automation-started", G_CALLBACK(on_automation_started), &a);
    }
}

// Page scripts: the bridge first, then each plugin's script, then the
// description's scripts; top frame only, and only on the program's own
// pages, so a foreign page never sees the key. Then the bridge's handler.
void make_content_manager(App::Impl& a) {
    a.content = webkit_user_content_manager_new();
    const std::string own_pages = a.origin + "/*";
    const char* allow[] = {own_pages.c_str(), nullptr};
    auto add_page_script = [&](const std::string& src) {
        if (src.empty()) return;
        g_autoptr(WebKitUserScript)
            s = webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(a.content, s);
    };
    add_page_script(bridge_script(a.key, a.description.names));
    for (auto& p : a.plugins) add_page_script(p->page_script());
    if (a.description.global_script_api)
        for (const PageScript& s : a.description.page_scripts) add_page_script(s.source);
    const std::string& handler_name = a.description.names.message_handler;
    g_signal_connect(a.content, ("script-message-with-reply-received::" + handler_name).c_str(),
                     G_CALLBACK(on_bridge_message), &a);
    webkit_user_content_manager_register_script_message_handler_with_reply(a.content, handler_name.c_str(), nullptr);
}

GtkWidget* new_toplevel(const WindowConfig& wc, GdkPixbuf* icon) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(win);
    gtk_window_set_title(w, wc.title.c_str());
    gtk_window_set_default_size(w, static_cast<int>(std::lround(wc.width)), static_cast<int>(std::lround(wc.height)));
    gtk_window_set_resizable(w, wc.resizable);
    gtk_window_set_decorated(w, wc.decorations);
    gtk_window_set_deletable(w, wc.closable);
    gtk_window_set_keep_above(w, wc.always_on_top);
    gtk_window_set_keep_below(w, wc.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w, wc.skip_taskbar);
    gtk_window_set_accept_focus(w, wc.focus);
    gtk_window_set_focus_on_map(w, wc.focus);
    if (wc.visible_on_all_workspaces) gtk_window_stick(w);
    if (wc.x && wc.y) gtk_window_move(w, static_cast<int>(*wc.x), static_cast<int>(*wc.y));
    if (wc.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (icon) gtk_window_set_icon(w, icon);
    return win;
}

WebKitWebView* new_web_view(App::Impl& a, const WindowConfig& wc) {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", a.context, "user-content-manager",
                                              a.content, "is-controlled-by-automation", a.options.automation, nullptr));
    WebKitSettings* s = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(s, !wc.javascript_disabled);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_enable_developer_extras(s, wc.devtools.value_or(false));
    if (wc.user_agent) webkit_settings_set_user_agent(s, wc.user_agent->c_str());
    // Under automation the page's console goes to standard output, for the
    // test logs.
    webkit_settings_set_enable_write_console_messages_to_stdout(s, a.options.automation);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &a);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &a);
    return view;
}

// Counts the window as open; the last one closed ends the main loop.
void track_window(App::Impl& a, GtkWidget* win) {
    ++a.open_windows;
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                         auto* impl = static_cast<App::Impl*>(p);
                         if (--impl->open_windows == 0) gtk_main_quit();
                     }),
                     &a);
}

// A page of the asset table is named relative to the program's origin.
std::string page_url(const std::string& page, const std::string& origin) {
    std::string url = page;
    if (url.find("://") == std::string::npos) url = origin + (url.empty() || url.front() != '/' ? "/" : "") + url;
    return url;
}

using PageLoads = std::vector<std::pair<WebKitWebView*, std::string>>;

void present(GtkWidget* win, const WindowConfig& wc) {
    if (wc.fullscreen) gtk_window_fullscreen(GTK_WINDOW(win));
    if (wc.maximized) gtk_window_maximize(GTK_WINDOW(win));
    if (wc.visible) gtk_widget_show_all(win);
}

// The window and its view; its page is loaded later (load_pages).
void open_window(App::Impl& a, const WindowConfig& wc, GdkPixbuf* icon, PageLoads& loads) {
    GtkWidget* win = new_toplevel(wc, icon);
    WebKitWebView* view = new_web_view(a, wc);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), win);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    track_window(a, win);
    a.windows.push_back(std::make_unique<Window>(wc, win, view));
    loads.emplace_back(view, page_url(wc.url, a.origin));
    present(win, wc);
}

// Nothing the page shows may get past the content filter: the pages load
// only after it is in place (loaded from the cache in a moment, or compiled
// there on the first start). Should it fail everywhere, the pages load all
// the same; the message is on standard error.
void load_pages(App::Impl& a, PageLoads loads) {
    auto load_all = [&a, loads = std::move(loads)](bool) {
        for (const auto& [view, url] : loads) {
            a.pending_loads.emplace_back(view, url);
            webkit_web_view_load_uri(view, url.c_str());
        }
    };
    const AppDescription& d = a.description;
    if (d.content_filter_rules.empty()) return load_all(true);
    FilterStores stores{web_view_cache_dir(d) + "/content-filters", [&a]() {
                            const std::string pattern = a.description.program_name + "-filter-XXXXXX";
                            g_autoptr(GError) err = nullptr;
                            g_autofree gchar* dir = g_dir_make_tmp(pattern.c_str(), &err);
                            if (!dir) return std::string();
                            a.temp_filter_dir = dir;
                            return a.temp_filter_dir;
                        }};
    install_content_filter(a.content, d.content_filter_rules, d.program_name, std::move(stores), std::move(load_all));
}

}  // namespace

std::optional<Builder> Builder::create(std::string& error) {
    auto key = new_invoke_key();
    if (!key) {
        error = "cannot read the system's random source for the invoke key";
        return std::nullopt;
    }
    Builder b;
    b.key_ = std::move(*key);
    return b;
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

std::unique_ptr<App> Builder::build(AppDescription description, std::string& error) {
    if (!description.assets) {
        error = "no asset table";
        return nullptr;
    }
    auto impl = adopt(std::move(description), key_, std::move(plugins_), std::move(handler_), options_);
    App::Impl& a = *impl;
    make_web_context(a);
    make_content_manager(a);
    g_autoptr(GdkPixbuf) icon = icon_from_png(a.description.window_icon_png);
    PageLoads loads;
    for (const WindowConfig& wc : a.description.windows)
        if (wc.create) open_window(a, wc, icon, loads);
    load_pages(a, std::move(loads));

    auto app = std::make_unique<App>(std::move(impl));
    if (setup_ && !setup_(*app)) {
        error = "the setup hook failed";
        return nullptr;
    }
    return app;
}

}  // namespace tisko::shell
