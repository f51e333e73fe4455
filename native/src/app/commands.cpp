/*
 * Routes a page command by name. The vault's table is tried first, and the three desktop commands
 * are matched only when the vault does not know the name. Each desktop body takes its named
 * arguments and stops at the first json::take_* that fails, which has already filled reply. It
 * then answers with the desktop operation's status or result.
 */
#include "app/commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/export.h"
#include "desktop/links.h"
#include "json/args.h"
#include "json/json.h"

namespace tisko::app {

namespace {

void body_open_browser(const CommandContext&, json::Args& call, Reply& reply) {
    std::string url;
    if (!json::take_string(call, "url", url, reply)) return;
    answer_status(reply, desktop::open_browser(url));
}

void body_toggle_pip(const CommandContext& ctx, json::Args& call, Reply& reply) {
    bool enable = false;
    if (!json::take_bool(call, "enable", enable, reply)) return;
    answer_status(reply, desktop::toggle_pip(ctx.window, enable));
}

void body_export_file(const CommandContext&, json::Args& call, Reply& reply) {
    std::string name;
    std::vector<std::uint8_t> content;
    if (!json::take_string(call, "defaultFilename", name, reply)) return;
    if (!json::take_bytes(call, "content", content, reply)) return;
    auto path = desktop::export_file(name, content);
    // When the inner optional is empty the command answers JSON null; otherwise it answers the
    // chosen path as a quoted JSON string.
    if (!path) return answer(reply, Fail{path.error()});
    answer(reply, *path ? json::quote(**path) : std::string("null"));
}

// The desktop's commands, compared after the vault's.
const json::Command<CommandContext> kDesktopCommands[] = {
    {"open_browser", body_open_browser},
    {"toggle_pip", body_toggle_pip},
    {"export_file", body_export_file},
};

}  // namespace

bool dispatch_command(const CommandContext& ctx, std::string_view name, std::optional<std::string_view> args_json,
                      Reply& reply) {
    // This short-circuits, so a name the vault handles never reaches kDesktopCommands.
    return vault::dispatch_command(ctx.vault, name, args_json, reply) ||
           json::run_command<CommandContext>(kDesktopCommands, ctx, name, args_json, reply);
}

}  // namespace tisko::app
