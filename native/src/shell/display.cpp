#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "shell/shell.h"

namespace tisko::shell {

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::string no_display() {
    const char* display = std::getenv("DISPLAY");
    return std::string("cannot open a display (DISPLAY=") + (display && *display ? display : "unset") +
           "); the program needs a graphical session";
}

}  // namespace

Status open_display(std::string_view identifier) {
    // The program name must be set before GTK starts; GTK's start-up resets
    // the class, so that comes after.
    const std::string id(identifier);
    if (!id.empty()) g_set_prgname(id.c_str());
    // GDK's Wayland backend asks GLib for the runtime directory, which, with
    // XDG_RUNTIME_DIR unset, falls back to the cache directory and creates
    // it; yet without that variable a Wayland display named relative to it
    // cannot be reached at all.
    if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) return no_display();
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!env_set("XDG_RUNTIME_DIR") && !env_set("GDK_BACKEND") && !(wayland && *wayland == '/'))
        gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return no_display();
    if (!id.empty()) gdk_set_program_class(id.c_str());
    return std::nullopt;
}

}  // namespace tisko::shell
