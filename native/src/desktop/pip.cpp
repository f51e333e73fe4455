#include <cmath>

#include "desktop/window.h"

namespace tisko::desktop {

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

Status toggle_pip(WindowHost* window, bool enable) {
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

}  // namespace tisko::desktop
