/*
 * Carries out window moves, resizes and centring for the shell's GTK 3 windows. It finds the
 * monitor a window lies on and measures against that monitor's work area or geometry.
 */
#include <gtk/gtk.h>

#include <cmath>

#include "shell/shell.h"

namespace tisko::shell {

namespace {

// A window not yet realised has no GdkWindow. Such a window, and one that GDK places on no
// monitor, falls back to the primary monitor, which may itself be null.
GdkMonitor* monitor_of(GtkWidget* window) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* gdk = gtk_widget_get_window(window);
    GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    return m ? m : gdk_display_get_primary_monitor(display);
}

}  // namespace

Status Window::set_content_protected(bool) { return std::nullopt; }

Status Window::set_always_on_top(bool on) {
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    return std::nullopt;
}

Status Window::set_size(double width, double height) {
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return "invalid window size";
    requested_width_ = static_cast<int>(std::lround(width));
    requested_height_ = static_cast<int>(std::lround(height));
    gtk_window_resize(GTK_WINDOW(window_), requested_width_, requested_height_);
    return std::nullopt;
}

Status Window::set_position(double x, double y) {
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    return std::nullopt;
}

Status Window::center() {
    GdkMonitor* m = monitor_of(window_);
    if (!m) return "no monitor";
    GdkRectangle area;
    gdk_monitor_get_workarea(m, &area);
    // The size GTK reports is used only before any set_size. For example, a work area at x 0 that
    // is 1920 wide, with a requested width of 800, puts the window at x (1920 - 800) / 2 = 560.
    int w = requested_width_, h = requested_height_;
    if (w <= 0 || h <= 0) gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    return std::nullopt;
}

std::optional<Monitor> Window::current_monitor() {
    GdkMonitor* m = monitor_of(window_);
    if (!m) return std::nullopt;
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);  // logical pixels
    return Monitor{g.x, g.y, g.width, g.height, gdk_monitor_get_scale_factor(m)};
}

}  // namespace tisko::shell
