// The strict JSON reader on arbitrary text: it never crashes, however deep or
// broken the text; a full walk value by value and skip_value agree on whether
// the text is one JSON value and where it ends; every string read writes back
// to text that reads as the same string; every way of escaping this
// processor runs writes the same bytes for any text; and the vectorised
// UTF-8 check judges any text as the character-by-character walk does.
#include <cstdint>
#include <string>

#include "escape.h"
#include "fuzz_support.h"
#include "base/utf8.h"
#include "json/json.h"

using tisko::json::Kind;
using tisko::json::Reader;

namespace {

bool walk(Reader& r) {
    Kind kind;
    if (!r.peek_kind(kind)) return false;
    switch (kind) {
        case Kind::Null: return r.read_null();
        case Kind::Bool: {
            bool b;
            return r.read_bool(b);
        }
        case Kind::Number: {
            tisko::json::Number n;
            if (!r.read_number(n)) return false;
            (void)tisko::json::describe_number(n);
            return true;
        }
        case Kind::String: {
            std::string s;
            if (!r.read_string(s)) return false;
            // Written back, the string reads as itself.
            std::string quoted;
            tisko::json::write_string(quoted, s);
            Reader again(quoted);
            std::string back;
            FUZZ_CHECK(again.read_string(back) && again.finish(), "quoted: %s", quoted.c_str());
            FUZZ_CHECK(back == s);
            return true;
        }
        case Kind::Array: {
            if (!r.begin_array()) return false;
            bool first = true, end = false;
            for (;;) {
                if (!r.next_element(first, end)) return false;
                if (end) return true;
                if (!walk(r)) return false;
            }
        }
        case Kind::Object: {
            if (!r.begin_object()) return false;
            bool first = true, end = false;
            std::string key;
            for (;;) {
                if (!r.next_member(first, key, end)) return false;
                if (end) return true;
                if (!walk(r)) return false;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);

    Reader walker(text);
    const bool walked = walk(walker) && walker.finish();
    Reader skipper(text);
    const bool skipped = skipper.skip_value() && skipper.finish();
    FUZZ_CHECK(walked == skipped, "walk %d, skip_value %d", walked, skipped);
    FUZZ_CHECK(walked != walker.failed());
    FUZZ_CHECK(skipped != skipper.failed());
    if (!walked) {
        // Both stop at the same fault, with a message and a position in the text.
        FUZZ_CHECK(walker.error().message == skipper.error().message, "%s / %s", walker.error().message.c_str(),
                   skipper.error().message.c_str());
        FUZZ_CHECK(!walker.error().message.empty());
        FUZZ_CHECK(walker.error().line >= 1 && walker.error().line <= size + 1);
    }

    bool walked_utf8 = true;
    for (std::size_t i = 0; i < text.size() && walked_utf8;) {
        const auto u = tisko::base::next_utf8(text, i);
        walked_utf8 = u.valid;
        i += u.length;
    }
    FUZZ_CHECK(tisko::base::is_utf8(text) == walked_utf8);

    std::string expected;
    for (const auto& e : tisko::json::escapers()) {
        if (!e.available()) continue;
        std::string quoted = "{";
        e.write(quoted, text);
        if (expected.empty()) expected = quoted;
        FUZZ_CHECK(quoted == expected, "%s escapes differently", e.name);
    }

    Reader describer(text);
    std::string description;
    (void)describer.describe_value(description);
    return 0;
}
