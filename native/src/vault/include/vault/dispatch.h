// The vault's commands: the profiles, the key, the documents and pictures.
// Called on the main thread, one command at a time; nothing here throws
// across it: every outcome is a Reply.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tisko::vault {

// The process-wide key state: empty means locked. Never written to disk.
struct AppState {
    std::mutex mutex;
    std::optional<std::array<std::uint8_t, 32>> key;
    // The profile directory the key was unlocked or created for: key commands
    // naming any other profile answer "App is locked", so one profile's files
    // are never written under another's key.
    std::string key_profile;
    // Set when the move of the older one-profile layout failed in this run;
    // only the main thread reads or writes it, so the mutex does not guard it.
    bool legacy_move_failed = false;
};

// What a body may reach besides its arguments.
struct CommandContext {
    AppState& state;
    std::string_view app_identifier;  // names the per-user data directory
};

// args_json: the arguments value as JSON text, or nullopt when the request
// carried raw bytes instead of JSON. Answers false (and leaves reply alone)
// when the name is none of the commands; the shell then answers
// "Command <name> not found".
bool dispatch_command(const CommandContext& ctx, std::string_view name, std::optional<std::string_view> args_json,
                      Reply& reply);

}  // namespace tisko::vault
