// The shell's own page script: the bridge plumbing, holding the invoke key.
#pragma once

#include <string>
#include <string_view>

#include "shell/description.h"

namespace tisko::shell {

// Captures the bridge channel (the script message handler of names) before
// any page script can touch it, and keeps the key in a closure that no page
// script can read; publishes the internals as window.<names.internals>.
std::string bridge_script(std::string_view invoke_key, const BridgeNames& names);

}  // namespace tisko::shell
