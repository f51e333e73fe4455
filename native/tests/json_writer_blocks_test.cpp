// The string writer scans sixteen bytes at a time: every byte value that may
// need an escape, at every place around the block edges, in texts of every
// length up to three blocks, is written as the escape rules say and reads
// back as itself.
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

namespace {

// The rules, one byte at a time: \" \\ \b \t \n \f \r, \u00xx (lower-case)
// for the other bytes below 0x20, everything else as it is.
std::string expected_quote(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

TEST(JsonWriterBlocks, EveryEscapeAtEveryPlace) {
    std::string specials;
    for (int c = 0; c < 0x20; ++c) specials.push_back(static_cast<char>(c));
    specials += "\"\\ !#[]\x7f/";  // and neighbours that need none
    for (std::size_t len = 0; len <= 48; ++len) {
        for (std::size_t at = 0; at < len; ++at) {
            for (char sp : specials) {
                std::string text(len, 'a');
                text[at] = sp;
                if (at + 1 < len) text[len - 1] = '\n';  // a second escape further on
                std::string quoted = tisko::json::quote(text);
                ASSERT_EQ(quoted, expected_quote(text)) << "length " << len << ", byte " << int(sp) << " at " << at;
                tisko::json::Reader r(quoted);
                std::string back;
                ASSERT_TRUE(r.read_string(back) && r.finish());
                ASSERT_EQ(back, text);
            }
        }
    }
}

TEST(JsonWriterBlocks, AppendsAfterWhatIsThere) {
    std::string out = "{\"k\":";
    tisko::json::write_string(out, std::string(40, '"'));
    EXPECT_EQ(out, "{\"k\":" + expected_quote(std::string(40, '"')));
}

}  // namespace

namespace {

// The reader scans plain runs a block at a time too: a non-ASCII character,
// a broken one, or a raw control character anywhere is still seen.
TEST(JsonReaderBlocks, EveryCharacterKindAtEveryPlace) {
    for (std::size_t len = 1; len <= 40; ++len) {
        for (std::size_t at = 0; at + 1 < len; ++at) {
            std::string text(len, 'b');
            text.replace(at, 2, "\xc3\xa9");  // é
            std::string back;
            const std::string json_ok = "\"" + text + "\"";
            tisko::json::Reader ok(json_ok);
            ASSERT_TRUE(ok.read_string(back)) << len << " " << at << ": " << ok.error().with_position();
            EXPECT_EQ(back, text);

            std::string broken = text;
            broken[at + 1] = 'x';  // a lead byte with no continuation
            const std::string json_bad = "\"" + broken + "\"";
            tisko::json::Reader bad(json_bad);
            EXPECT_FALSE(bad.skip_value());
            EXPECT_EQ(bad.error().with_position(),
                      "invalid unicode code point at line 1 column " + std::to_string(at + 2));

            std::string control = std::string(len, 'c');
            control[at] = '\x01';
            const std::string json_raw = "\"" + control + "\"";
            tisko::json::Reader raw(json_raw);
            EXPECT_FALSE(raw.read_string(back));
            EXPECT_EQ(raw.error().with_position(),
                      "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                          std::to_string(at + 2));
        }
    }
}

}  // namespace
