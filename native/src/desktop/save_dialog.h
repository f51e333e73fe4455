// The two save dialogs export_file asks, in order.
#pragma once

#include <optional>
#include <string>

#include "desktop/export.h"

namespace tisko::desktop {

struct DialogOutcome {
    enum Kind { Chosen, NoPath, Unavailable, Failed } kind = NoPath;
    std::string path;  // Chosen: the path's bytes
    std::string error;  // Failed: the command's error text
};

// The XDG desktop portal's SaveFile request; Unavailable when no portal
// answers.
DialogOutcome portal_save_dialog(const std::string& name, const std::optional<SaveFilter>& filter);

// zenity, where no portal answers; Failed (never Unavailable) when it cannot
// be run.
DialogOutcome zenity_save_dialog(const std::string& name, const std::optional<SaveFilter>& filter);

}  // namespace tisko::desktop
