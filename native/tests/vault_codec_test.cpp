#include <gtest/gtest.h>

#include <string>

#include "codec.h"

namespace tisko::vault {
namespace {

std::string error_of(Status s) { return s ? *s : ""; }

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase) {
    EXPECT_EQ(hex_encode(std::string("\x00\xab\xff", 3)), "00abff");
    EXPECT_EQ(hex_decode("00ABff").value(), std::string("\x00\xab\xff", 3));
    EXPECT_EQ(hex_decode("").value(), "");
    EXPECT_EQ(hex_encode(""), "");
}

TEST(Hex, Refusals) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"abc", "Invalid hex length"},
        {"\xc3\xa9", "invalid digit found in string"},  // non-ASCII, even length
        {"0g", "invalid digit found in string"},
        {"+1", "invalid digit found in string"},
        {" 1", "invalid digit found in string"},
        {"\xc3", "Invalid hex length"},
    };
    for (const auto& c : cases) {
        auto r = hex_decode(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(Utf8, AcceptsWellFormedText) {
    for (const char* ok : {"", "plain", "Ana Mar\xc3\xad" "a", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
                           "\xed\x9f\xbf", "\xee\x80\x80"})
        EXPECT_FALSE(check_utf8(ok).has_value()) << ok;
}

TEST(Utf8, ReportsTheMaximalIllFormedPart) {
    struct Case {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong lead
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

TEST(Base64, EncodesWithPadding) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64_encode(std::string("\xfb\xff\xfe", 3)), "+//+");
}

TEST(Base64, DecodesCanonicalText) {
    for (std::string_view plain : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        auto back = base64_decode(base64_encode(plain));
        ASSERT_TRUE(back) << plain << ": " << back.error();
        EXPECT_EQ(*back, plain);
    }
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(base64_decode(base64_encode(all)).value(), all);
}

TEST(Base64, RefusalsInTheirOrder) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"data:image/png;base64,Zm8=", "Invalid byte 58, offset 4."},
        {"Zm9v\n", "Invalid byte 10, offset 4."},
        {"Zm9v Zm8=", "Encoded text cannot have a 6-bit remainder."},
        {"Zm9vY", "Encoded text cannot have a 6-bit remainder."},
        {"Z", "Encoded text cannot have a 6-bit remainder."},
        {"Zm9v!", "Invalid byte 33, offset 4."},
        {"Zm-v", "Invalid byte 45, offset 2."},
        {"Zm_v", "Invalid byte 95, offset 2."},
        {"Z=9v", "Invalid byte 61, offset 1."},
        {"Zm=v", "Invalid byte 61, offset 2."},
        {"Zg==Zm9v", "Invalid byte 61, offset 2."},
        {"Zm9v====", "Invalid byte 61, offset 4."},
        {"Zg====", "Invalid byte 61, offset 2."},
        {"Zm9v Zg=", "Invalid byte 32, offset 4."},
    };
    for (const auto& c : cases) {
        auto r = base64_decode(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace tisko::vault
