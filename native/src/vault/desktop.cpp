#include "desktop.h"

#include "base/io.h"
#include "base/spawn.h"
#include "base/syserr.h"
#include "base/utf8.h"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tisko::vault {

namespace {

// ---- the save dialog ----

struct DialogOutcome {
    enum Kind { Chosen, NoPath, Unavailable, Failed } kind = NoPath;
    std::string path;   // Chosen: the path's bytes
    std::string error;  // Failed: the command's error text
};

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

struct PortalWait {
    bool done = false;
    bool answered = false;
    guint32 response = 2;
    GVariant* results = nullptr;
};

void on_portal_response(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar*, GVariant* parameters, gpointer user_data) {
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

std::string request_path(GDBusConnection* conn, const std::string& token) {
    // The portal names the request after our unique bus name, without its
    // ":" and with "." as "_".
    std::string sender = g_dbus_connection_get_unique_name(conn);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

guint subscribe_response(GDBusConnection* conn, const std::string& path, PortalWait* wait) {
    return g_dbus_connection_signal_subscribe(
        conn, kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_response, wait, nullptr);
}

// The XDG desktop portal's SaveFile request. Its answer comes as a signal; we
// wait for it on a main context of our own, so that no other page command
// (they arrive on the default context) runs while the dialog is open.
DialogOutcome portal_save_dialog(const std::string& name,
                                 const std::optional<SaveFilter>& filter) {
    DialogOutcome out;
    out.kind = DialogOutcome::Unavailable;

    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) {
        g_clear_error(&error);
        return out;
    }

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);

    // A connection of our own: its signals are delivered to `context`, and it
    // goes away with the dialog.
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);

    PortalWait wait;
    if (conn != nullptr) {
        static unsigned counter = 0;
        std::string token = "tisko_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        std::string path = request_path(conn, token);
        guint subscription = subscribe_response(conn, path, &wait);
        gulong closed_handler =
            g_signal_connect(conn, "closed", G_CALLBACK(on_connection_closed), &wait);

        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(name.c_str()));
        if (filter) {
            std::string filter_name(filter->name);
            std::string pattern = "*." + std::string(filter->extension);
            GVariantBuilder patterns;
            g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
            g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());  // 0: a glob
            GVariantBuilder filters;
            g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
            g_variant_builder_add(&filters, "(sa(us))", filter_name.c_str(), &patterns);
            g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
        }

        GVariant* reply = g_dbus_connection_call_sync(
            conn, kPortalName, kPortalPath, "org.freedesktop.portal.FileChooser", "SaveFile",
            g_variant_new("(ssa{sv})", "", "", &options), G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);

        if (reply != nullptr) {
            const gchar* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            if (path != handle) {
                // An older portal that names the request its own way.
                g_dbus_connection_signal_unsubscribe(conn, subscription);
                subscription = subscribe_response(conn, handle, &wait);
            }
            g_variant_unref(reply);

            // Should the portal go away without answering, no dialog is
            // left to wait for.
            guint watch = g_bus_watch_name_on_connection(conn, kPortalName,
                                                         G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                         on_portal_gone, &wait, nullptr);
            while (!wait.done) g_main_context_iteration(context, TRUE);
            g_bus_unwatch_name(watch);
        }
        g_clear_error(&error);

        g_dbus_connection_signal_unsubscribe(conn, subscription);
        g_signal_handler_disconnect(conn, closed_handler);
        g_dbus_connection_close_sync(conn, nullptr, nullptr);
        g_object_unref(conn);
    }
    g_clear_error(&error);

    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    if (!wait.answered) return out;

    out.kind = DialogOutcome::NoPath;  // 1: cancelled, 2: closed otherwise
    if (wait.response == 0) {
        const gchar** uris = nullptr;
        if (g_variant_lookup(wait.results, "uris", "^a&s", &uris) && uris != nullptr &&
            uris[0] != nullptr) {
            gchar* filename = g_filename_from_uri(uris[0], nullptr, nullptr);
            if (filename != nullptr) {
                out.kind = DialogOutcome::Chosen;
                out.path = filename;
                g_free(filename);
            } else {
                out.kind = DialogOutcome::Failed;
                out.error = "The save dialog chose a place that is not a local file: " +
                            base::utf8_lossy(uris[0]);
            }
        }
        g_free(uris);
    }
    g_variant_unref(wait.results);
    return out;
}

// zenity, where no portal answers. Its standard output is the chosen path;
// exit status 1 means cancelled or closed.
DialogOutcome zenity_save_dialog(const std::string& name,
                                 const std::optional<SaveFilter>& filter) {
    DialogOutcome out;
    std::vector<std::string> args = {"--file-selection", "--save", "--confirm-overwrite",
                                     "--filename=" + name};
    if (filter) {
        args.push_back("--file-filter=" + std::string(filter->name) + " | *." +
                       std::string(filter->extension));
    }

    const std::string unavailable = "No save dialog could be shown: no desktop portal answered, and ";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out.kind = DialogOutcome::Failed;
        out.error = unavailable + "zenity could not be started: " + base::system_error_text(errno);
        return out;
    }
    pid_t pid = 0;
    int err = base::spawn_program("zenity", args, {.stdout_fd = fds[1]}, pid);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        out.kind = DialogOutcome::Failed;
        out.error = unavailable + "zenity could not be started: " + base::system_error_text(err);
        return out;
    }

    std::string output;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (!output.empty() && output.back() == '\n') output.pop_back();
        if (output.empty()) {
            out.kind = DialogOutcome::NoPath;
        } else {
            out.kind = DialogOutcome::Chosen;
            out.path = std::move(output);
        }
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        out.kind = DialogOutcome::NoPath;
    } else {
        out.kind = DialogOutcome::Failed;
        out.error = unavailable + (WIFSIGNALED(status)
                                       ? "zenity was ended by signal " + std::to_string(WTERMSIG(status))
                                       : "zenity failed with exit status " +
                                             std::to_string(WEXITSTATUS(status)));
    }
    return out;
}

// Writes all of `content` to `path`, creating or truncating it. Answers the
// error text, or nullopt once every byte is on the disk.
std::optional<std::string> write_whole_file(const std::string& path,
                                            std::span<const std::uint8_t> content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return base::system_error_text(errno);
    if (auto err = base::write_all(fd, {reinterpret_cast<const char*>(content.data()), content.size()})) {
        close(fd);
        return err;
    }
    // A full disk or a failing network share may only speak up here; a
    // special file that cannot be synced is no failure.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        int err = errno;
        close(fd);
        return base::system_error_text(err);
    }
    if (close(fd) != 0 && errno != EINTR) return base::system_error_text(errno);
    return std::nullopt;
}

}  // namespace

// ---- pure rules ----

bool browser_address_allowed(std::string_view url) {
    // A NUL could not be handed on whole as one argument.
    if (url.find('\0') != std::string_view::npos) return false;
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::optional<Point> pip_position(const std::optional<MonitorInfo>& monitor) {
    if (!monitor || !(monitor->scale > 0.0) || !std::isfinite(monitor->scale)) {
        return std::nullopt;
    }
    // The size arrives in physical pixels; dividing by the scale once gives
    // the logical size. The corner is then placed on that monitor.
    double x = static_cast<double>(monitor->width_px) / monitor->scale - kPipWidth - kPipMargin;
    double y = static_cast<double>(monitor->height_px) / monitor->scale - kPipHeight - kPipMargin;
    return Point{monitor->origin_x + x, monitor->origin_y + y};
}

std::optional<SaveFilter> save_filter_for(std::string_view filename) {
    static constexpr struct {
        std::string_view suffix;
        SaveFilter filter;
    } kTable[] = {
        {".md", {"Markdown", "md"}},
        {".txt", {"Text", "txt"}},
        {".html", {"HTML", "html"}},
        {".pdf", {"PDF", "pdf"}},
        {".doc", {"Word Document", "doc"}},
        {".json", {"JSON", "json"}},
    };
    for (const auto& row : kTable) {
        if (filename.ends_with(row.suffix)) return row.filter;
    }
    return std::nullopt;
}

std::string suggested_save_name(std::string_view default_filename) {
    std::string name = base::utf8_lossy(default_filename);
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    return name;
}

// ---- the commands ----

std::optional<std::string> open_browser(std::string_view url) {
    // Anything else (a file, a desktop entry, a script's own scheme) would
    // let a note's contents start programs through the opener.
    if (!browser_address_allowed(url)) {
        return std::string("Only http, https and mailto addresses can be opened");
    }
    pid_t pid = 0;
    if (int err = base::spawn_program("xdg-open", {std::string(url)}, {}, pid)) return base::system_error_text(err);
    // Not waited for: the main loop reaps the opener whenever it ends, and
    // what it reports is never read.
    g_child_watch_add(pid, [](GPid, gint, gpointer) {}, nullptr);
    return std::nullopt;
}

std::optional<std::string> toggle_pip(WindowHost* window, bool enable) {
    if (window == nullptr) return std::string("No window to switch to picture-in-picture");
    if (auto e = window->set_always_on_top(enable)) return e;
    if (enable) {
        if (auto e = window->set_size(kPipWidth, kPipHeight)) return e;
        auto corner = pip_position(window->current_monitor());
        if (!corner) return std::nullopt;  // no monitor: stay where it is
        if (auto e = window->set_position(corner->x, corner->y)) return e;
    } else {
        if (auto e = window->set_size(kNormalWidth, kNormalHeight)) return e;
        if (auto e = window->center()) return e;
    }
    return std::nullopt;
}

ExportResult export_file(std::string_view default_filename,
                         std::span<const std::uint8_t> content) {
    const std::string name = suggested_save_name(default_filename);
    const auto filter = save_filter_for(default_filename);

    DialogOutcome dialog = portal_save_dialog(name, filter);
    if (dialog.kind == DialogOutcome::Unavailable) dialog = zenity_save_dialog(name, filter);

    switch (dialog.kind) {
        case DialogOutcome::NoPath:
            return {true, std::nullopt, ""};
        case DialogOutcome::Unavailable:  // zenity answers Failed instead
        case DialogOutcome::Failed:
            return {false, std::nullopt, dialog.error};
        case DialogOutcome::Chosen:
            break;
    }
    if (auto err = write_whole_file(dialog.path, content)) {
        return {false, std::nullopt, "Failed to write file: " + *err};
    }
    return {true, base::utf8_lossy(dialog.path), ""};
}

}  // namespace tisko::vault
