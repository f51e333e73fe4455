// Picture-in-picture: the window operations it needs, which the program's
// window implements, and where the small window goes.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace tisko::desktop {

struct MonitorInfo {
    // The monitor's size in physical pixels and its scale factor, and its
    // top-left corner on the desktop in logical pixels.
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    double scale = 1.0;
    double origin_x = 0.0;
    double origin_y = 0.0;
};

// Window operations, in logical pixels. Each answers nullopt on success or
// the window's error text.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual Status set_always_on_top(bool on) = 0;
    virtual Status set_size(double width, double height) = 0;
    virtual Status set_position(double x, double y) = 0;
    virtual Status center() = 0;
    // nullopt when the window is on no monitor (or the query failed).
    virtual std::optional<MonitorInfo> current_monitor() = 0;
};

// Picture-in-picture window size, margin and the normal window size, in
// logical pixels.
inline constexpr double kPipWidth = 380.0;
inline constexpr double kPipHeight = 480.0;
inline constexpr double kPipMargin = 20.0;
inline constexpr double kNormalWidth = 1000.0;
inline constexpr double kNormalHeight = 700.0;

struct Point {
    double x = 0.0;
    double y = 0.0;
};
// Where the picture-in-picture window's top-left corner goes, in desktop
// coordinates: 20 logical pixels short of the right and bottom edges of the
// monitor the window is on. nullopt (the window stays where it is) without a
// monitor or with a monitor that reports no usable scale.
std::optional<Point> pip_position(const std::optional<MonitorInfo>& monitor);

// Switches the window into picture-in-picture (always on top, small, in the
// corner) or back (normal size, centred); the first failing step's text, or
// "No window to switch to picture-in-picture".
Status toggle_pip(WindowHost* window, bool enable);

}  // namespace tisko::desktop
