// The XDG desktop portal's SaveFile request. Its answer comes as a signal; we
// wait for it on a main context of our own, so that no other page command
// (they arrive on the default context) runs while the dialog is open.
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "save_dialog.h"

namespace tisko::desktop {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

struct PortalWait {
    bool done = false;
    bool answered = false;
    guint32 response = 2;
    GVariant* results = nullptr;  // owned once answered
};

void on_portal_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer user_data) {
    auto* wait = static_cast<PortalWait*>(user_data);
    if (wait->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    g_variant_get(parameters, "(u@a{sv})", &wait->response, &wait->results);
    wait->answered = true;
    wait->done = true;
}

void on_portal_gone(GDBusConnection*, const gchar*, gpointer user_data) {
    static_cast<PortalWait*>(user_data)->done = true;
}

void on_connection_closed(GDBusConnection*, gboolean, GError*, gpointer user_data) {
    static_cast<PortalWait*>(user_data)->done = true;
}

// A main context made the thread's default for as long as the object
// lives; whatever is still pending on it is run before it goes.
class PrivateContext {
public:
    PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~PrivateContext() {
        while (g_main_context_iteration(context_, FALSE)) {}
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;
    GMainContext* get() const { return context_; }

private:
    GMainContext* context_;
};

// The session bus's address, or nothing when there is no session bus.
gchar* session_bus_address() {
    g_autoptr(GError) error = nullptr;
    return g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
}

// A connection of our own: its signals are delivered to the thread's default
// context at the time it is made, and it goes away with the dialog.
GDBusConnection* connect_private(const gchar* address) {
    g_autoptr(GError) error = nullptr;
    return g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
}

std::string request_path(GDBusConnection* conn, const std::string& token) {
    // The portal names the request after our unique bus name, without its
    // ":" and with "." as "_".
    std::string sender = g_dbus_connection_get_unique_name(conn);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

guint subscribe_response(GDBusConnection* conn, const std::string& path, PortalWait* wait) {
    return g_dbus_connection_signal_subscribe(conn, kPortalName, "org.freedesktop.portal.Request", "Response",
                                              path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_response, wait,
                                              nullptr);
}

// The request's options (floating): its token, the suggested name and the
// one filter.
GVariant* save_file_options(const std::string& token, const std::string& name,
                            const std::optional<SaveFilter>& filter) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(name.c_str()));
    if (filter) {
        const std::string filter_name(filter->name);
        const std::string pattern = "*." + std::string(filter->extension);
        GVariantBuilder patterns;
        g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
        g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());  // 0: a glob
        GVariantBuilder filters;
        g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
        g_variant_builder_add(&filters, "(sa(us))", filter_name.c_str(), &patterns);
        g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
    }
    return g_variant_builder_end(&options);
}

// Sends SaveFile; the object path of the request, or nothing when the
// portal did not take it.
std::optional<std::string> send_save_file(GDBusConnection* conn, GVariant* options) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant)
        reply = g_dbus_connection_call_sync(conn, kPortalName, kPortalPath, "org.freedesktop.portal.FileChooser",
                                            "SaveFile", g_variant_new("(ss@a{sv})", "", "", options),
                                            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) return std::nullopt;
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    return std::string(handle);
}

// Runs the private context until the portal answers, goes away or the
// connection closes: should the portal go without answering, no dialog is
// left to wait for.
void wait_for_answer(GMainContext* context, GDBusConnection* conn, PortalWait& wait) {
    guint watch = g_bus_watch_name_on_connection(conn, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                 on_portal_gone, &wait, nullptr);
    while (!wait.done) g_main_context_iteration(context, TRUE);
    g_bus_unwatch_name(watch);
}

// One SaveFile request on conn, waited for on context.
void ask_portal(GDBusConnection* conn, GMainContext* context, const std::string& name,
                const std::optional<SaveFilter>& filter, PortalWait& wait) {
    static unsigned counter = 0;
    const std::string token = "tisko_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    const std::string path = request_path(conn, token);
    guint subscription = subscribe_response(conn, path, &wait);
    gulong closed_handler = g_signal_connect(conn, "closed", G_CALLBACK(on_connection_closed), &wait);
    if (auto handle = send_save_file(conn, save_file_options(token, name, filter))) {
        if (*handle != path) {
            // An older portal that names the request its own way.
            g_dbus_connection_signal_unsubscribe(conn, subscription);
            subscription = subscribe_response(conn, *handle, &wait);
        }
        wait_for_answer(context, conn, wait);
    }
    g_dbus_connection_signal_unsubscribe(conn, subscription);
    g_signal_handler_disconnect(conn, closed_handler);
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
}

// What the portal's answer means: response 0 with a local file chosen, 1
// cancelled, 2 closed otherwise.
DialogOutcome outcome_of(PortalWait& wait) {
    DialogOutcome out;
    out.kind = DialogOutcome::Unavailable;
    if (!wait.answered) return out;
    g_autoptr(GVariant) results = std::exchange(wait.results, nullptr);
    out.kind = DialogOutcome::NoPath;
    if (wait.response != 0) return out;
    g_autofree const gchar** uris = nullptr;
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris != nullptr && uris[0] != nullptr) {
        g_autofree gchar* filename = g_filename_from_uri(uris[0], nullptr, nullptr);
        if (filename != nullptr) {
            out.kind = DialogOutcome::Chosen;
            out.path = filename;
        } else {
            out.kind = DialogOutcome::Failed;
            out.error = "The save dialog chose a place that is not a local file: " + base::utf8_lossy(uris[0]);
        }
    }
    return out;
}

}  // namespace

DialogOutcome portal_save_dialog(const std::string& name, const std::optional<SaveFilter>& filter) {
    PortalWait wait;
    g_autofree gchar* address = session_bus_address();
    if (address == nullptr) return outcome_of(wait);
    {
        PrivateContext context;
        g_autoptr(GDBusConnection) conn = connect_private(address);
        if (conn != nullptr) ask_portal(conn, context.get(), name, filter, wait);
    }
    return outcome_of(wait);
}

}  // namespace tisko::desktop
