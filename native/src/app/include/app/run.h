#pragma once

namespace tisko::app {

// Assembles the window shell with the link-opener, the setup hook, the key
// state, the command handler and the compiled-in description, then runs the
// main loop until the window closes. The only switch it reads is
// "--automation", which WebKitWebDriver passes to allow remote control.
int run(int argc, char** argv);

}  // namespace tisko::app
