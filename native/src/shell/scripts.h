// The page scripts of the shell: the bridge plumbing (holding the invoke
// key), the global script API that publishes window.NativeShell with invoke,
// and the link-opener's API member.
#pragma once

#include <string>
#include <string_view>

namespace tisko::shell {

// The name of the script message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandler = "tiskoShell";

// The shell's own start-up script. It captures the bridge channel before any
// page script can touch it and keeps the key in a closure that no page
// script can read.
std::string bridge_script(std::string_view invoke_key);
// The global script API bundle: window.NativeShell.invoke(name, args).
std::string global_api_script();
// The link-opener's member window.NativeShell.opener.
std::string opener_api_script();

}  // namespace tisko::shell
