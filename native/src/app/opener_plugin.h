// The link-opener plugin: opens web, mail and telephone addresses with the
// desktop's default handler and reveals files in the file manager. Its page
// script sends qualifying link clicks to open_url.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/plugin.h"

namespace tisko::app {

// internals: the window property the bridge publishes its invoke on.
std::unique_ptr<shell::Plugin> make_opener_plugin(std::string_view internals);

// The click handler put into every page.
std::string opener_click_script(std::string_view internals);

// The link-opener's member window.NativeShell.opener: openUrl, openPath (for
// which no grant exists, so it is always refused) and revealItemInDir.
std::string opener_api_script();

// "Not allowed to open url <url>"
std::string opener_refusal(std::string_view url);

}  // namespace tisko::app
