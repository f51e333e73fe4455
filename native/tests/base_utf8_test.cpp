#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace tisko::base {
namespace {

std::string error_of(Status s) { return s ? *s : ""; }

TEST(Utf8, AcceptsWellFormedText) {
    for (const char* ok : {"", "plain",
                           "Ana Mar\xc3\xad"
                           "a",
                           "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf", "\xee\x80\x80"})
        EXPECT_FALSE(check_utf8(ok).has_value()) << ok;
}

TEST(Utf8, ReportsTheMaximalIllFormedPart) {
    struct Case {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong lead
        {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong 3-byte
        {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
        {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
        {"x\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
        {"\xf0\x9f\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"abc\xe2\x82", "incomplete utf-8 byte sequence from index 3"},
        {"\xf0\x9f", "incomplete utf-8 byte sequence from index 0"},
        {"\xc3", "incomplete utf-8 byte sequence from index 0"},
        {"\xf5", "invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(check_utf8(c.bytes)), c.error);
}

// Every row of the two former tables of the two former decoders.
TEST(Utf8Lossy, EachMaximalIllFormedPartBecomesOneReplacement) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xC3\xBC", "\xC3\xBC"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xFF", R},
        {"a\xC3", "a" + R},
        {"\xE2\x82", R},  // cut short: one part
        {"\xF0\x9F\x98"
         "A",
         R + "A"},
        {"\xED\xA0\x80", R + R + R},  // a surrogate is no scalar value
        {"\xC0\xAF", R + R},  // overlong
        {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
        {"/home/a/Plan.md", "/home/a/Plan.md"},
        {"caf\xC3\xA9 \xF0\x9F\x93\x9D", "caf\xC3\xA9 \xF0\x9F\x93\x9D"},
        {"caf\xE9.md", "caf" + R + ".md"},  // Latin-1 byte
        {"\xFF\xFE", R + R},  // never-valid bytes
        {"a\xE2\x82z", "a" + R + "z"},  // truncated 3-byte form: one part
        {"a\xF0\x9F\x93", "a" + R},  // truncated at the end
        {"\xC0\x80", R + R},  // overlong NUL
        {"\xE0\x9F\xBF", R + R + R},  // overlong 3-byte
        {"\x80x", R + "x"},  // lone continuation
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

// The code points the decoder reads, at each length's edges.
TEST(Utf8, NextUnitDecodesEachLength) {
    struct Case {
        std::string bytes;
        char32_t code_point;
    } cases[] = {
        {"A", U'A'},
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
        {"\xC3\xBC", U'\u00FC'},
    };
    for (const auto& c : cases) {
        const Utf8Unit u = next_utf8(c.bytes + "x", 0);
        EXPECT_TRUE(u.valid) << c.bytes;
        EXPECT_EQ(u.code_point, c.code_point) << c.bytes;
        EXPECT_EQ(u.length, c.bytes.size()) << c.bytes;
    }
    // Read from the middle of a text, and cut short by its end.
    const std::string text = "a\xE2\x82\xAC";
    EXPECT_EQ(next_utf8(text, 1).code_point, 0x20ACu);
    const Utf8Unit cut = next_utf8(text.substr(0, 3), 1);
    EXPECT_FALSE(cut.valid);
    EXPECT_TRUE(cut.cut_short);
    EXPECT_EQ(cut.length, 2u);
}

// The vectorised check takes text in blocks of many bytes: every kind of
// character, well-formed or not, at every place around the first block
// edges, in texts of every length up to a little over two blocks, is judged
// as the character-by-character walk judges it, with the walk's text.
TEST(Utf8, VectorCheckAgreesWithTheWalkAtEveryPlace) {
    auto walk = [](std::string_view bytes) -> Status {
        for (std::size_t i = 0; i < bytes.size();) {
            const Utf8Unit u = next_utf8(bytes, i);
            if (u.cut_short) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            if (!u.valid)
                return "invalid utf-8 sequence of " + std::to_string(u.length) + " bytes from index " +
                       std::to_string(i);
            i += u.length;
        }
        return std::nullopt;
    };
    const std::string kinds[] = {
        "\x7f",
        "\xc2\x80",
        "\xdf\xbf",
        "\xe0\xa0\x80",
        "\xed\x9f\xbf",
        "\xee\x80\x80",
        "\xef\xbf\xbf",
        "\xf0\x90\x80\x80",
        "\xf4\x8f\xbf\xbf",  // well-formed, each lead range
        "\x80",
        "\xbf",
        "\xc0\x80",
        "\xc1\xbf",
        "\xe0\x9f\xbf",
        "\xed\xa0\x80",
        "\xf0\x8f\xbf\xbf",
        "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80",
        "\xff",
        "\xc3",
        "\xe2\x82",
        "\xf0\x9f\x98",
        "\xe2\x82x",
    };
    for (std::size_t len = 0; len <= 140; ++len) {
        for (std::size_t at = 0; at <= len; ++at) {
            for (const std::string& k : kinds) {
                const std::string text = std::string(at, 'a') + k + std::string(len - at, 'z');
                const Status want = walk(text);
                ASSERT_EQ(is_utf8(text), !want.has_value()) << "length " << len << ", kind at " << at;
                ASSERT_EQ(check_utf8(text), want) << "length " << len << ", kind at " << at;
            }
        }
    }
}

}  // namespace
}  // namespace tisko::base
