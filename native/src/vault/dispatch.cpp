// The command table and the argument taking every command shares.
#include "dispatch.h"

#include <json/json.h>

#include <vector>

#include "commands.h"
#include "desktop.h"
#include "key_state.h"

namespace tisko::vault {

namespace {

// One command call: its name and its arguments, read lazily. The arguments
// object is indexed once (each member's key and the span of its value,
// checked but not built), and each argument is converted from its span when
// it is taken, so a large byte array never becomes a tree of nodes.
class Call {
public:
    Call(std::string_view name, std::optional<std::string_view> args) : name_(name), args_(args) {}

    std::string_view name() const { return name_; }

    bool fail(Reply& reply, std::string_view key, const std::string& reason) const {
        reply.ok = false;
        reply.error = "invalid args `" + std::string(key) + "` for command `" + std::string(name_) + "`: " + reason;
        return false;
    }

    // The span of the value of key, or false with the reply's error set.
    bool value(std::string_view key, std::string_view& span, Reply& reply) {
        if (!args_) {
            return fail(reply, key,
                        "command " + std::string(name_) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
        }
        index();
        // An arguments text that cannot be read fails every argument, and
        // the failure names the member whose value holds the fault.
        if (parse_error_) return fail(reply, fault_key_ ? std::string_view(*fault_key_) : key, *parse_error_);
        // A key given twice counts with its last value.
        for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
            if (it->first == key) {
                span = it->second;
                return true;
            }
        }
        return fail(reply, key, "command " + std::string(name_) + " missing required key " + std::string(key));
    }

private:
    void index() {
        if (indexed_) return;
        indexed_ = true;
        json::Reader r(*args_);
        json::Kind kind;
        if (!r.peek_kind(kind)) {
            parse_error_ = r.error().with_position();
            return;
        }
        if (kind != json::Kind::Object) {
            // Not an object: it has no keys.
            if (!r.skip_value() || !r.finish()) parse_error_ = r.error().with_position();
            return;
        }
        r.begin_object();
        bool first = true, end = false;
        std::string key;
        for (;;) {
            if (!r.next_member(first, key, end)) break;
            if (end) break;
            std::size_t start = r.offset();
            if (!r.skip_value()) {
                fault_key_ = key;
                break;
            }
            members_.emplace_back(key, args_->substr(start, r.offset() - start));
        }
        if (r.failed() || !r.finish()) {
            parse_error_ = r.error().with_position();
            members_.clear();
        }
    }

    std::string_view name_;
    std::optional<std::string_view> args_;
    bool indexed_ = false;
    std::optional<std::string> parse_error_;
    std::optional<std::string> fault_key_;  // the member whose value could not be read
    std::vector<std::pair<std::string, std::string_view>> members_;
};

// Checks that the value under the reader is of the wanted kind; otherwise the
// call fails with "invalid type: <what was found>, expected <expected>".
bool expect_kind(Call& call, std::string_view key, json::Reader& r, json::Kind want,
                 const char* expected, Reply& reply) {
    json::Kind kind;
    if (!r.peek_kind(kind)) return call.fail(reply, key, r.error().message);
    if (kind == want) return true;
    std::string found;
    if (!r.describe_value(found)) return call.fail(reply, key, r.error().message);
    return call.fail(reply, key, "invalid type: " + found + ", expected " + expected);
}

bool take_string(Call& call, std::string_view key, std::string& out, Reply& reply) {
    std::string_view span;
    if (!call.value(key, span, reply)) return false;
    json::Reader r(span);
    if (!expect_kind(call, key, r, json::Kind::String, "a string", reply)) return false;
    // The value's own text bounds its decoded length: one allocation, rather
    // than a string that doubles its way up to a note of many megabytes.
    out.reserve(span.size());
    if (!r.read_string(out)) return call.fail(reply, key, r.error().message);
    return true;
}

bool take_bool(Call& call, std::string_view key, bool& out, Reply& reply) {
    std::string_view span;
    if (!call.value(key, span, reply)) return false;
    json::Reader r(span);
    if (!expect_kind(call, key, r, json::Kind::Bool, "a boolean", reply)) return false;
    if (!r.read_bool(out)) return call.fail(reply, key, r.error().message);
    return true;
}

// An array of whole numbers 0 to 255, straight into bytes.
bool take_bytes(Call& call, std::string_view key, std::vector<std::uint8_t>& out, Reply& reply) {
    std::string_view span;
    if (!call.value(key, span, reply)) return false;
    json::Reader r(span);
    if (!expect_kind(call, key, r, json::Kind::Array, "a sequence", reply)) return false;
    r.begin_array();
    // Each element takes at least two characters ("0,").
    out.clear();
    out.reserve(span.size() / 2 + 1);
    bool first = true, end = false;
    for (;;) {
        if (!r.next_element(first, end)) return call.fail(reply, key, r.error().message);
        if (end) return true;
        if (!expect_kind(call, key, r, json::Kind::Number, "u8", reply)) return false;
        json::Number n;
        if (!r.read_number(n)) return call.fail(reply, key, r.error().message);
        if (n.type == json::Number::Type::Float)
            return call.fail(reply, key, "invalid type: " + json::describe_number(n) + ", expected u8");
        if (n.type == json::Number::Type::Signed || n.u > 255)
            return call.fail(reply, key, "invalid value: " + json::describe_number(n) + ", expected u8");
        out.push_back(static_cast<std::uint8_t>(n.u));
    }
}

bool take_info(Call& call, std::string_view key, ProfileInfo& out, Reply& reply) {
    std::string_view span;
    if (!call.value(key, span, reply)) return false;
    json::Reader r(span);
    if (!read_profile_info(r, false, out)) return call.fail(reply, key, r.error().message);
    return true;
}

bool answer(Reply& reply, Answer result) {
    if (result) {
        reply.ok = true;
        reply.value_json = std::move(*result);
        reply.error.clear();
    } else {
        reply.ok = false;
        reply.value_json.clear();
        reply.error = result.error();
    }
    return true;
}

bool answer_status(Reply& reply, const std::optional<std::string>& err) {
    if (err) return answer(reply, Fail{*err});
    return answer(reply, std::string("null"));
}

using Body = bool (*)(const CommandContext&, Call&, Reply&);

struct Command {
    std::string_view name;
    Body body;
};

// Bodies taking (profile) and (profile, second text argument).
template <Answer (*F)(const CommandContext&, std::string_view)>
bool profile_only(const CommandContext& ctx, Call& call, Reply& reply) {
    std::string profile;
    if (!take_string(call, "profile", profile, reply)) return true;
    return answer(reply, F(ctx, profile));
}

template <Answer (*F)(const CommandContext&, std::string_view, std::string_view), const char* Second>
bool profile_and(const CommandContext& ctx, Call& call, Reply& reply) {
    std::string profile, second;
    if (!take_string(call, "profile", profile, reply)) return true;
    if (!take_string(call, Second, second, reply)) return true;
    return answer(reply, F(ctx, profile, second));
}

template <Answer (*F)(const CommandContext&, std::string_view, std::string_view, std::string_view),
          const char* Second, const char* Third>
bool profile_and_two(const CommandContext& ctx, Call& call, Reply& reply) {
    std::string profile, second, third;
    if (!take_string(call, "profile", profile, reply)) return true;
    if (!take_string(call, Second, second, reply)) return true;
    if (!take_string(call, Third, third, reply)) return true;
    return answer(reply, F(ctx, profile, second, third));
}

constexpr char kPassword[] = "password";
constexpr char kNoteId[] = "noteId";
constexpr char kNoteJson[] = "noteJson";
constexpr char kIndexJson[] = "indexJson";
constexpr char kTasksJson[] = "tasksJson";
constexpr char kMediaId[] = "mediaId";
constexpr char kMediaBytes[] = "mediaBytesB64";
constexpr char kNewPassword[] = "newPassword";

bool body_list_profiles(const CommandContext& ctx, Call&, Reply& reply) { return answer(reply, list_profiles(ctx)); }

bool body_is_locked(const CommandContext& ctx, Call&, Reply& reply) {
    return answer(reply, std::string(is_locked(ctx.state) ? "true" : "false"));
}

bool body_lock(const CommandContext& ctx, Call&, Reply& reply) {
    clear_key(ctx.state);
    return answer(reply, std::string("null"));
}

bool body_save_profile_info(const CommandContext& ctx, Call& call, Reply& reply) {
    std::string profile;
    ProfileInfo info;
    if (!take_string(call, "profile", profile, reply)) return true;
    if (!take_info(call, "info", info, reply)) return true;
    return answer(reply, save_profile_info(ctx, profile, info));
}

bool body_open_browser(const CommandContext&, Call& call, Reply& reply) {
    std::string url;
    if (!take_string(call, "url", url, reply)) return true;
    return answer_status(reply, open_browser(url));
}

bool body_toggle_pip(const CommandContext& ctx, Call& call, Reply& reply) {
    bool enable = false;
    if (!take_bool(call, "enable", enable, reply)) return true;
    return answer_status(reply, toggle_pip(ctx.window, enable));
}

bool body_export_file(const CommandContext&, Call& call, Reply& reply) {
    std::string name;
    std::vector<std::uint8_t> content;
    if (!take_string(call, "defaultFilename", name, reply)) return true;
    if (!take_bytes(call, "content", content, reply)) return true;
    ExportResult result = export_file(name, content);
    if (!result.ok) return answer(reply, Fail{result.error});
    return answer(reply, result.path ? json::quote(*result.path) : std::string("null"));
}

// In the order the names are compared.
const Command kCommands[] = {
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
    {"open_browser", body_open_browser},
    {"toggle_pip", body_toggle_pip},
    {"export_file", body_export_file},
};
static_assert(std::size(kCommands) == 23);

}  // namespace

bool dispatch_command(const CommandContext& ctx, std::string_view name, std::optional<std::string_view> args_json,
                      Reply& reply) {
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        Call call(name, args_json);
        return command.body(ctx, call, reply);
    }
    return false;
}

}  // namespace tisko::vault
