#include "desktop.h"

namespace tisko::vault {

std::optional<std::string> open_browser(std::string_view) {
    return std::string("open_browser is not implemented yet");
}

std::optional<std::string> toggle_pip(WindowHost*, bool) {
    return std::string("toggle_pip is not implemented yet");
}

ExportResult export_file(std::string_view, std::span<const std::uint8_t>) {
    return {false, std::nullopt, "export_file is not implemented yet"};
}

}  // namespace tisko::vault
