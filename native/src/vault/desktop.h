// The three commands that reach out of the vault into the desktop: the
// browser link, picture-in-picture and the export save dialog. The window
// operations go through WindowHost, which the shell implements, so the vault
// itself knows no GTK.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tisko::vault {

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
// the shell's error text.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual std::optional<std::string> set_always_on_top(bool on) = 0;
    virtual std::optional<std::string> set_size(double width, double height) = 0;
    virtual std::optional<std::string> set_position(double x, double y) = 0;
    virtual std::optional<std::string> center() = 0;
    // nullopt when the window is on no monitor (or the query failed).
    virtual std::optional<MonitorInfo> current_monitor() = 0;
};

// Each body answers nullopt on success or the CommandError text.
std::optional<std::string> open_browser(std::string_view url);
std::optional<std::string> toggle_pip(WindowHost* window, bool enable);

struct ExportResult {
    bool ok = false;
    std::optional<std::string> path;  // nullopt: the user chose no path
    std::string error;
};
ExportResult export_file(std::string_view default_filename,
                         std::span<const std::uint8_t> content);

}  // namespace tisko::vault
