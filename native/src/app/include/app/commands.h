// The program's command table: every command the page may call by name, the
// vault's and the desktop's.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "desktop/window.h"
#include "vault/dispatch.h"

namespace tisko::app {

struct CommandContext {
    vault::CommandContext vault;
    desktop::WindowHost* window = nullptr;  // the calling window (toggle_pip)
};

// args_json: the arguments value as JSON text, or nullopt when the request
// carried raw bytes instead of JSON. Answers false (and leaves reply alone)
// when the name is none of the commands.
bool dispatch_command(const CommandContext& ctx, std::string_view name, std::optional<std::string_view> args_json,
                      Reply& reply);

}  // namespace tisko::app
