/*
 * Tests the hex codec. Encoding gives two lowercase digits per byte, and decoding accepts either
 * case; the empty text maps to itself both ways. Odd lengths are refused as a length error, and
 * bad digits, including signs, spaces and non-ASCII bytes, as invalid digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/hex.h"

namespace tisko::base {
namespace {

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
    // Each case must fail, and with exactly the listed text.
    for (const auto& c : cases) {
        auto r = hex_decode(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(Hex, DigitValues) {
    for (char c : std::string("0123456789")) EXPECT_EQ(hex_digit_value(c), c - '0');
    for (char c : std::string("abcdef")) EXPECT_EQ(hex_digit_value(c), c - 'a' + 10);
    for (char c : std::string("ABCDEF")) EXPECT_EQ(hex_digit_value(c), c - 'A' + 10);
    // Letters past f, the ASCII neighbours of the digit and letter ranges, NUL and 0xff all give
    // -1.
    for (char c : std::string("gG/:@`\x00\xff", 8)) EXPECT_EQ(hex_digit_value(c), -1) << int(c);
}

}  // namespace
}  // namespace tisko::base
