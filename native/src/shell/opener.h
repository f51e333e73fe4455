// The link-opener plugin: opens addresses with the desktop's default handler
// (within the plugin's URL scope) and reveals files in the file manager. Its
// page script sends qualifying link clicks to open_url.
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace tisko::shell {

std::unique_ptr<Plugin> make_opener_plugin();

// The click handler put into every page.
std::string opener_click_script();

// "Not allowed to open url <url>"
std::string opener_refusal(std::string_view url);

}  // namespace tisko::shell
