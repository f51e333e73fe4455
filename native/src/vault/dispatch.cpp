// The vault's command table.
#include "vault/dispatch.h"

#include <vector>

#include "json/args.h"
#include "json/json.h"

#include "commands.h"
#include "key_state.h"

namespace tisko::vault {

namespace {

// Takes the raw JSON text of `key` rather than a string, then parses it with read_profile_info. A
// parse error is reported through call.fail with the key and the reader's message. A false return
// means the reply already holds the error.
bool take_info(json::Args& call, std::string_view key, ProfileInfo& out, Reply& reply) {
    std::string_view span;
    if (!call.value(key, span, reply)) return false;
    json::Reader r(span);
    if (!read_profile_info(r, false, out)) return call.fail(reply, key, r.error().message);
    return true;
}

// Bodies taking (profile) and (profile, second text argument).
template <Answer (*F)(const CommandContext&, std::string_view)>
void profile_only(const CommandContext& ctx, json::Args& call, Reply& reply) {
    // Each take_string failure returns with the reply already written, so F runs only when every
    // argument was read.
    std::string profile;
    if (!json::take_string(call, "profile", profile, reply)) return;
    answer(reply, F(ctx, profile));
}

// Second and Third are pointers to char arrays, not literals, because a string literal cannot be a
// template argument; the names below exist for that reason.
template <Answer (*F)(const CommandContext&, std::string_view, std::string_view), const char* Second>
void profile_and(const CommandContext& ctx, json::Args& call, Reply& reply) {
    std::string profile, second;
    if (!json::take_string(call, "profile", profile, reply)) return;
    if (!json::take_string(call, Second, second, reply)) return;
    answer(reply, F(ctx, profile, second));
}

template <Answer (*F)(const CommandContext&, std::string_view, std::string_view, std::string_view), const char* Second,
          const char* Third>
void profile_and_two(const CommandContext& ctx, json::Args& call, Reply& reply) {
    std::string profile, second, third;
    if (!json::take_string(call, "profile", profile, reply)) return;
    if (!json::take_string(call, Second, second, reply)) return;
    if (!json::take_string(call, Third, third, reply)) return;
    answer(reply, F(ctx, profile, second, third));
}

// Argument key names, given linkage as arrays so that the wrapper templates in kCommands can take
// them as template arguments.
constexpr char kPassword[] = "password";
constexpr char kNoteId[] = "noteId";
constexpr char kNoteJson[] = "noteJson";
constexpr char kIndexJson[] = "indexJson";
constexpr char kTasksJson[] = "tasksJson";
constexpr char kMediaId[] = "mediaId";
constexpr char kMediaBytes[] = "mediaBytesB64";
constexpr char kNewPassword[] = "newPassword";

// Takes no arguments; any that were sent are not read.
void body_list_profiles(const CommandContext& ctx, json::Args&, Reply& reply) { answer(reply, list_profiles(ctx)); }

void body_is_locked(const CommandContext& ctx, json::Args&, Reply& reply) {
    // Answers the JSON literal as text, not a quoted string.
    answer(reply, std::string(is_locked(ctx.state) ? "true" : "false"));
}

// Drops the held key, then answers JSON null.
void body_lock(const CommandContext& ctx, json::Args&, Reply& reply) {
    clear_key(ctx.state);
    answer(reply, std::string("null"));
}

// Has its own body because "info" is a JSON object, read by take_info, not a string.
void body_save_profile_info(const CommandContext& ctx, json::Args& call, Reply& reply) {
    std::string profile;
    ProfileInfo info;
    if (!json::take_string(call, "profile", profile, reply)) return;
    if (!take_info(call, "info", info, reply)) return;
    answer(reply, save_profile_info(ctx, profile, info));
}

// In the order the names are compared.
const json::Command<CommandContext> kCommands[] = {
    {"list_profiles", body_list_profiles},
    {"delete_profile", profile_only<delete_profile>},
    {"has_keys", profile_only<has_keys>},
    {"init_keys", profile_and<init_keys, kPassword>},
    {"unlock", profile_and<unlock, kPassword>},
    {"is_locked", body_is_locked},
    {"lock", body_lock},
    {"save_note", profile_and_two<save_note, kNoteId, kNoteJson>},
    {"load_note", profile_and<load_note, kNoteId>},
    {"delete_note_file", profile_and<delete_note_file, kNoteId>},
    {"save_index", profile_and<save_index, kIndexJson>},
    {"load_index", profile_only<load_index>},
    {"save_media", profile_and_two<save_media, kMediaId, kMediaBytes>},
    {"load_media", profile_and<load_media, kMediaId>},
    {"delete_media_file", profile_and<delete_media_file, kMediaId>},
    {"save_profile_info", body_save_profile_info},
    {"load_profile_info", profile_only<load_profile_info>},
    {"change_password", profile_and<change_password, kNewPassword>},
    {"save_tasks", profile_and<save_tasks, kTasksJson>},
    {"load_tasks", profile_only<load_tasks>},
};
// Adding or removing a row means changing this count as well.
static_assert(std::size(kCommands) == 20);

}  // namespace

// Looking up the name in kCommands, parsing the arguments and calling the body all happen in
// json::run_command.
bool dispatch_command(const CommandContext& ctx, std::string_view name, std::optional<std::string_view> args_json,
                      Reply& reply) {
    return json::run_command<CommandContext>(kCommands, ctx, name, args_json, reply);
}

}  // namespace tisko::vault
