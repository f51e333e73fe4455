/*
 * Looks up command arguments lazily. The first call to value() indexes the arguments object once,
 * recording each member's key, the span of its value and, for a string, its decoded text. Later
 * lookups search that index and reuse any parse error it recorded. The take_* helpers then read a
 * value from its span with a fresh Reader, and every failure rejects the reply through fail, which
 * names the key and the command.
 */
#include "json/args.h"

namespace tisko::json {

// For key "name" and command "save" this gives "invalid args `name` for command `save`: " followed
// by the reason; it always answers false so callers can return it.
bool Args::fail(Reply& reply, std::string_view key, const std::string& reason) const {
    reply.reject("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason);
    return false;
}

bool Args::value(std::string_view key, std::string_view& span, Reply& reply) {
    // No JSON text means the request carried bytes, so every key asked for fails here.
    if (!args_) {
        return fail(reply, key,
                    "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                        " but the IPC call used a bytes payload");
    }
    // For arguments such as {"a": tru}, asking for "b" reports the fault under "a", the member
    // whose value could not be read; a fault outside any value names the key that was asked for.
    index();
    // An arguments text that cannot be read fails every argument, and the
    // failure names the member whose value holds the fault.
    if (parse_error_) return fail(reply, fault_key_ ? std::string_view(*fault_key_) : key, *parse_error_);
    if (Member* m = last(key)) {
        span = m->span;
        return true;
    }
    return fail(reply, key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

// A key given twice counts with its last value.
Args::Member* Args::last(std::string_view key) {
    // A linear search from the back, so for {"k":1,"k":2} the member holding 2 is found.
    for (auto it = members_.rbegin(); it != members_.rend(); ++it)
        if (it->key == key) return &*it;
    return nullptr;
}

bool Args::take_decoded(std::string_view key, std::string& out) {
    Member* m = last(key);
    // decoded is cleared after the first take, so a later take of the same key reads the string
    // again from its span instead of handing out moved-from text.
    if (!m || !m->decoded) return false;
    out = std::move(m->text);
    m->decoded = false;
    return true;
}

void Args::index() {
    // The index is built once per Args; every later lookup reuses members_, parse_error_ and
    // fault_key_.
    if (indexed_) return;
    indexed_ = true;
    Reader r(*args_);
    Kind kind;
    // Empty or all-blank text fails here with "EOF while parsing a value".
    if (!r.peek_kind(kind)) {
        parse_error_ = r.error().with_position();
        return;
    }
    // The value is still read through so that bad syntax is reported; a well-formed non-object
    // leaves members_ empty, so every key is reported missing.
    if (kind != Kind::Object) {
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
        // Taken right after the ":", so the span may begin with white space, which each Reader
        // skips; it ends right after the value.
        const std::size_t start = r.offset();
        Kind value_kind;
        // Setting fault_key_ makes value() name this member; the reader has failed, so the check
        // after the loop records parse_error_.
        if (!r.peek_kind(value_kind)) {
            fault_key_ = key;
            break;
        }
        Member m{key, {}, {}, value_kind == Kind::String};
        // A string is decoded now because checking it costs the same pass as decoding it; other
        // kinds are only checked.
        if (!(m.decoded ? r.read_string(m.text) : r.skip_value())) {
            fault_key_ = key;
            break;
        }
        // The span points into the caller's text, which must outlive this Args.
        m.span = args_->substr(start, r.offset() - start);
        members_.push_back(std::move(m));
    }
    // Any fault, including text after the closing brace, discards every member, so no command sees
    // a half-read object. A fault in a key leaves fault_key_ unset, so the key that was asked for
    // is named.
    if (r.failed() || !r.finish()) {
        parse_error_ = r.error().with_position();
        members_.clear();
    }
}

// When the kind is wrong, the whole value is read to describe it: asking for a string and finding
// 5 gives "invalid type: integer `5`, expected a string".
bool expect_kind(Args& args, std::string_view key, Reader& r, Kind want, const char* expected, Reply& reply) {
    Kind kind;
    if (!r.peek_kind(kind)) return args.fail(reply, key, r.error().message);
    if (kind == want) return true;
    std::string found;
    if (!r.describe_value(found)) return args.fail(reply, key, r.error().message);
    return args.fail(reply, key, "invalid type: " + found + ", expected " + expected);
}

// Uses the text decoded while indexing when it is still there; otherwise it reads the string again
// from its span.
bool take_string(Args& args, std::string_view key, std::string& out, Reply& reply) {
    std::string_view span;
    if (!args.value(key, span, reply)) return false;
    if (args.take_decoded(key, out)) return true;
    Reader r(span);
    if (!expect_kind(args, key, r, Kind::String, "a string", reply)) return false;
    if (!r.read_string(out)) return args.fail(reply, key, r.error().message);
    return true;
}

// The span holds exactly one value, so no finish() is needed after reading it.
bool take_bool(Args& args, std::string_view key, bool& out, Reply& reply) {
    std::string_view span;
    if (!args.value(key, span, reply)) return false;
    Reader r(span);
    if (!expect_kind(args, key, r, Kind::Bool, "a boolean", reply)) return false;
    if (!r.read_bool(out)) return args.fail(reply, key, r.error().message);
    return true;
}

// Reads the array element by element straight into out, with no intermediate nodes.
bool take_bytes(Args& args, std::string_view key, std::vector<std::uint8_t>& out, Reply& reply) {
    std::string_view span;
    if (!args.value(key, span, reply)) return false;
    Reader r(span);
    if (!expect_kind(args, key, r, Kind::Array, "a sequence", reply)) return false;
    r.begin_array();
    // Each element takes at least two characters ("0,").
    out.clear();
    // For example, "[1,2,3]" is 7 characters, so 4 bytes are reserved for its 3 elements.
    out.reserve(span.size() / 2 + 1);
    bool first = true, end = false;
    for (;;) {
        if (!r.next_element(first, end)) return args.fail(reply, key, r.error().message);
        if (end) return true;
        // Each element must be a number. 1.5 fails as "invalid type: floating point `1.5`,
        // expected u8", while -1 or 256 fails as "invalid value". "-0" reads as unsigned zero and
        // is taken as 0.
        if (!expect_kind(args, key, r, Kind::Number, "u8", reply)) return false;
        Number n;
        if (!r.read_number(n)) return args.fail(reply, key, r.error().message);
        if (n.type == Number::Type::Float)
            return args.fail(reply, key, "invalid type: " + describe_number(n) + ", expected u8");
        if (n.type == Number::Type::Signed || n.u > 255)
            return args.fail(reply, key, "invalid value: " + describe_number(n) + ", expected u8");
        // n.u is at most 255 here, so the cast keeps its value.
        out.push_back(static_cast<std::uint8_t>(n.u));
    }
}

}  // namespace tisko::json
