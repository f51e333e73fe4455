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

// ---- The pure rules behind the three commands ----

// The browser link hands only web and mail addresses to the desktop's opener:
// the scheme (letters, digits, "+", "-", "." up to the first ":") must be
// http, https or mailto, compared without regard to case. Nothing is trimmed,
// so an address with leading blanks has no scheme and is refused.
bool browser_address_allowed(std::string_view url);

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

// The save dialog's one filter, chosen by the file name's ending (byte for
// byte, so case-sensitive); nullopt when no known ending matches.
struct SaveFilter {
    std::string_view name;       // "Markdown"
    std::string_view extension;  // "md"
};
std::optional<SaveFilter> save_filter_for(std::string_view filename);

// The name the save dialog suggests. It is only ever a name: a "/" (from a
// note's title) would make the dialogs treat it as a folder path, so each one
// becomes "_", as does a NUL; bytes that are not UTF-8 become U+FFFD.
std::string suggested_save_name(std::string_view default_filename);

}  // namespace tisko::vault
