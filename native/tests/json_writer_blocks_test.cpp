// The string writer scans many bytes at a time, in one of several ways by
// what the processor offers: each way this processor runs writes every byte
// value that may need an escape, at every place around the block edges, in
// texts of every length past two of the widest blocks, as the escape rules
// say, and the result reads back as itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "escape.h"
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

// The ways this processor can run; the widest is the one write_string uses.
std::vector<const tisko::json::Escaper*> runnable() {
    std::vector<const tisko::json::Escaper*> out;
    for (const auto& e : tisko::json::escapers())
        if (e.available()) out.push_back(&e);
    return out;
}

std::string quoted_by(const tisko::json::Escaper& e, std::string_view text) {
    std::string out;
    e.write(out, text);
    return out;
}

TEST(JsonWriterBlocks, EveryEscapeAtEveryPlace) {
    std::string specials;
    for (int c = 0; c < 0x20; ++c) specials.push_back(static_cast<char>(c));
    specials += "\"\\ !#[]\x7f/\x80\xff";  // and neighbours that need none
    ASSERT_FALSE(runnable().empty());
    for (const auto* e : runnable()) {
        for (std::size_t len = 0; len <= 140; ++len) {
            for (std::size_t at = 0; at < len; ++at) {
                for (char sp : specials) {
                    std::string text(len, 'a');
                    text[at] = sp;
                    if (at + 1 < len) text[len - 1] = '\n';  // a second escape further on
                    std::string quoted;
                    const bool ascii = e->write(quoted, text);
                    ASSERT_EQ(quoted, expected_quote(text))
                        << e->name << ": length " << len << ", byte " << int(sp) << " at " << at;
                    ASSERT_EQ(ascii, static_cast<unsigned char>(sp) < 0x80)
                        << e->name << ": length " << len << " at " << at;
                }
            }
        }
    }
}

// Blocks dense with escapes, each escape of its own kind beside the others,
// and texts that escape to far more than their size, so that the result
// grows while it is written.
TEST(JsonWriterBlocks, DenseEscapesAndGrowth) {
    std::vector<std::string> all;
    for (int c = 0; c < 0x20; ++c) all.emplace_back(1, static_cast<char>(c));
    for (const char* other : {"\"", "\\", "a", "\xc3\xa9"}) all.emplace_back(other);
    std::vector<std::string> texts;
    for (std::size_t shift = 0; shift < all.size(); ++shift) {
        std::string t;
        for (std::size_t k = 0; k < 200; ++k) t += all[(k * 7 + shift) % all.size()];
        texts.push_back(t);
    }
    texts.push_back(std::string(5000, '"'));
    texts.push_back(std::string(5000, '\x01'));
    texts.push_back(std::string(4999, 'x') + std::string(3000, '\x1f'));
    for (const auto* e : runnable()) {
        for (const auto& t : texts) {
            const std::string quoted = quoted_by(*e, t);
            ASSERT_EQ(quoted, expected_quote(t)) << e->name << ": " << quoted.substr(0, 80);
            tisko::json::Reader r(quoted);
            std::string back;
            ASSERT_TRUE(r.read_string(back) && r.finish()) << e->name;
            ASSERT_EQ(back, t) << e->name;
        }
    }
}

// Text checked on the way: ASCII alone passes with no second look, other
// text only when it is well-formed.
TEST(JsonWriterBlocks, CheckedWritingRefusesIllFormedText) {
    for (std::size_t at : {0, 1, 63, 64, 65, 127, 200}) {
        std::string text(210, 'a');
        std::string out;
        EXPECT_TRUE(tisko::json::write_checked_string(out, text));
        EXPECT_EQ(out, expected_quote(text));
        text.replace(at, 2, "\xc3\xa9");
        out.clear();
        EXPECT_TRUE(tisko::json::write_checked_string(out, text)) << at;
        EXPECT_EQ(out, expected_quote(text));
        for (const char* bad : {"\xc3", "\xff", "\xed\xa0\x80"}) {
            std::string broken = text;
            broken.replace(at, 2, bad);
            out.clear();
            EXPECT_FALSE(tisko::json::write_checked_string(out, broken)) << at;
        }
    }
}

TEST(JsonWriterBlocks, AppendsAfterWhatIsThere) {
    for (const auto* e : runnable()) {
        std::string out = "{\"k\":";
        e->write(out, std::string(40, '"'));
        EXPECT_EQ(out, "{\"k\":" + expected_quote(std::string(40, '"'))) << e->name;
    }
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

// A string is read in big steps and, only when something in it is wrong,
// again a character at a time: each kind of character, escape and fault, at
// every place of texts up to four blocks long, reads as itself or fails with
// the first fault's text and place; a second fault further on never takes
// its place.
TEST(JsonReaderBlocks, EveryKindOfCharacterAndFaultAtEveryPlace) {
    struct Kind {
        std::string raw;  // as it stands in the JSON text
        std::string decoded;  // when it reads
        const char* error;  // else the fault
        std::size_t past;  // bytes of raw read when the fault is found
    };
    const Kind kinds[] = {
        {"\xc3\xa9", "\xc3\xa9", nullptr, 0},
        {"\xe2\x82\xac", "\xe2\x82\xac", nullptr, 0},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", nullptr, 0},
        {"\\n", "\n", nullptr, 0},
        {"\\\"", "\"", nullptr, 0},
        {"\\/", "/", nullptr, 0},
        {"\\u00e9", "\xc3\xa9", nullptr, 0},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80", nullptr, 0},
        {"\xc3x", "", "invalid unicode code point", 1},
        {"\x80", "", "invalid unicode code point", 1},
        {"\xc0\xaf", "", "invalid unicode code point", 1},
        {"\xed\xa0\x80", "", "invalid unicode code point", 1},
        {"\xf4\x90\x80\x80", "", "invalid unicode code point", 1},
        {"\xff", "", "invalid unicode code point", 1},
        {"\x01", "", "control character (\\u0000-\\u001F) found while parsing a string", 1},
        {"\x1f", "", "control character (\\u0000-\\u001F) found while parsing a string", 1},
        {"\\x", "", "invalid escape", 2},
        {"\\u12g4", "", "invalid escape", 5},
        {"\\udc00", "", "lone trailing surrogate in hex escape", 6},
        {"\\ud800x", "", "lone leading surrogate in hex escape", 6},
        {"\\ud800\\u0041", "", "lone leading surrogate in hex escape", 12},
    };
    for (std::size_t len = 0; len <= 64; ++len) {
        for (std::size_t at = 0; at <= len; ++at) {
            for (const Kind& k : kinds) {
                for (bool later_fault : {false, true}) {
                    std::string after(len - at, 'd');
                    if (later_fault && !after.empty()) after.back() = '\x02';
                    const std::string text = "\"" + std::string(at, 'b') + k.raw + after + "\"";
                    tisko::json::Reader r(text);
                    std::string back;
                    const bool read = r.read_string(back) && r.finish();
                    const std::string where = "length " + std::to_string(len) + ", " + k.raw + " at " +
                                              std::to_string(at);
                    if (k.error) {
                        ASSERT_FALSE(read) << where;
                        ASSERT_EQ(r.error().with_position(),
                                  std::string(k.error) + " at line 1 column " + std::to_string(1 + at + k.past))
                            << where;
                    } else if (later_fault && !after.empty()) {
                        ASSERT_FALSE(read) << where;
                        ASSERT_EQ(r.error().with_position(),
                                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                                  "column " +
                                      std::to_string(text.size() - 1))
                            << where;
                    } else {
                        ASSERT_TRUE(read) << where << ": " << r.error().with_position();
                        ASSERT_EQ(back, std::string(at, 'b') + k.decoded + after) << where;
                    }
                    // Checking only, it stops at the same place.
                    tisko::json::Reader skip(text);
                    ASSERT_EQ(skip.skip_value() && skip.finish(), read) << where;
                    if (!read) {
                        ASSERT_EQ(skip.error().with_position(), r.error().with_position()) << where;
                    }
                }
            }
        }
    }
    // A text that ends inside the string.
    for (std::size_t len = 0; len <= 40; ++len) {
        const std::string text = "\"" + std::string(len, 'e') + "\xc3\xa9";
        tisko::json::Reader r(text);
        std::string back;
        ASSERT_FALSE(r.read_string(back));
        ASSERT_EQ(r.error().with_position(), "EOF while parsing a string at line 1 column " + std::to_string(len + 3));
    }
}

}  // namespace
