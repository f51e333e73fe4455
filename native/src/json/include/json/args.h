// The arguments of one command call, as the page sent them: a JSON object
// read lazily. The object is indexed once: each member's key and the span of
// its value, checked but not built, except that a string is kept decoded, as
// reading it to check it is the same work. Each other argument is converted
// from its span when it is taken, so a large byte array never becomes a tree
// of nodes, and a note's text is read only once.
//
// Every failure fills the reply with the text the page sees, naming the
// argument: "invalid args `<key>` for command `<command>`: <reason>".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace tisko::json {

class Args {
public:
    // args_json: the arguments value as JSON text, or nullopt when the
    // request carried raw bytes instead.
    Args(std::string_view command, std::optional<std::string_view> args_json) : command_(command), args_(args_json) {}

    std::string_view command() const { return command_; }

    // Rejects the reply for this key with reason; answers false.
    bool fail(Reply& reply, std::string_view key, const std::string& reason) const;

    // The span of the value of key, or false with the reply rejected.
    bool value(std::string_view key, std::string_view& span, Reply& reply);

    // Moves the decoded text of key's string value into out, once; false
    // when there is none (call value() first).
    bool take_decoded(std::string_view key, std::string& out);

private:
    struct Member {
        std::string key;
        std::string_view span;
        std::string text;  // a string value, decoded
        bool decoded = false;
    };
    void index();
    Member* last(std::string_view key);

    std::string_view command_;
    std::optional<std::string_view> args_;
    bool indexed_ = false;
    std::optional<std::string> parse_error_;
    std::optional<std::string> fault_key_;  // the member whose value could not be read
    std::vector<Member> members_;
};

// Checks that the value under the reader is of the wanted kind; otherwise
// the call fails with "invalid type: <what was found>, expected <expected>".
bool expect_kind(Args& args, std::string_view key, Reader& r, Kind want, const char* expected, Reply& reply);

bool take_string(Args& args, std::string_view key, std::string& out, Reply& reply);
bool take_bool(Args& args, std::string_view key, bool& out, Reply& reply);
// An array of whole numbers 0 to 255, straight into bytes.
bool take_bytes(Args& args, std::string_view key, std::vector<std::uint8_t>& out, Reply& reply);

// One row of a command table: the command's name and its body, which takes
// its arguments through the frame and answers the reply.
template <class Context>
struct Command {
    std::string_view name;
    void (*body)(const Context&, Args&, Reply&);
};

// Runs the command of that name (compared whole, in the table's order);
// false, with the reply untouched, when the table has none.
template <class Context>
bool run_command(std::span<const Command<Context>> table, const Context& ctx, std::string_view name,
                 std::optional<std::string_view> args_json, Reply& reply) {
    for (const Command<Context>& command : table) {
        if (command.name != name) continue;
        Args args(name, args_json);
        command.body(ctx, args, reply);
        return true;
    }
    return false;
}

}  // namespace tisko::json
