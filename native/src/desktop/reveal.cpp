/*
 * Asks the file manager on the session bus to show the given files through the FileManager1
 * ShowItems call, passing them as file URIs. When no session bus is reached or the call gets no
 * reply, it falls back to launch_opener on the folder that holds the first path. A path that
 * cannot be turned into a URI fails the whole request before anything is sent.
 */
#include <gio/gio.h>

#include <filesystem>

#include "desktop/links.h"

namespace tisko::desktop {

Status reveal_items(const std::vector<std::string>& paths) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const std::string& p : paths) {
        // g_filename_to_uri refuses relative paths, so each path must be absolute to get this far.
        g_autofree gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
        if (!uri) {
            // The builder is never ended on this path, so clearing it frees the URIs added so far.
            g_variant_builder_clear(&uris);
            return "invalid path: " + p;
        }
        g_variant_builder_add(&uris, "s", uri);
    }
    // ShowItems takes the URI list and a startup id, which is left empty here.
    GVariant* params = g_variant_new("(ass)", &uris, "");  // floating: the call takes it
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        // Waits at most 5000 ms; any error or timeout leaves r null and goes on to the fallback.
        g_autoptr(GVariant) r = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (r) return std::nullopt;
    } else {
        // Nothing consumed the floating params here, so sinking and dropping the reference frees
        // it.
        g_variant_unref(g_variant_ref_sink(params));
    }
    // No file manager on the bus: open the folder of the first item.
    return launch_opener(std::filesystem::path(paths.front()).parent_path().string());
}

}  // namespace tisko::desktop
