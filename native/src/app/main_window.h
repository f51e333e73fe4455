// The shell's window as the desktop operations see it.
#pragma once

#include "desktop/window.h"
#include "shell/shell.h"

namespace tisko::app {

// Passes each window operation straight to the borrowed shell::Window. The one exception is
// current_monitor, which converts the monitor to physical pixels.
class MainWindowHost final : public desktop::WindowHost {
public:
    explicit MainWindowHost(shell::Window& window) : window_(window) {}

    Status set_always_on_top(bool on) override { return window_.set_always_on_top(on); }
    Status set_size(double width, double height) override { return window_.set_size(width, height); }
    Status set_position(double x, double y) override { return window_.set_position(x, y); }
    Status center() override { return window_.center(); }
    std::optional<desktop::MonitorInfo> current_monitor() override;

private:
    // This is a reference, so the shell window must outlive this host.
    shell::Window& window_;
};

}  // namespace tisko::app
