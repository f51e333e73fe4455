#include "main_window.h"

#include <cstdint>

namespace tisko::app {

std::optional<desktop::MonitorInfo> MainWindowHost::current_monitor() {
    auto m = window_.current_monitor();
    if (!m) return std::nullopt;
    // GDK gives the monitor's size in logical pixels; picture-in-picture
    // takes the physical size and the scale.
    desktop::MonitorInfo info;
    info.width_px = static_cast<std::uint32_t>(m->width * m->scale);
    info.height_px = static_cast<std::uint32_t>(m->height * m->scale);
    info.scale = m->scale;
    info.origin_x = m->x;
    info.origin_y = m->y;
    return info;
}

}  // namespace tisko::app
