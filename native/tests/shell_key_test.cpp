/*
 * Z85 encoding and the invoke key. z85_encode turns each 4 bytes into 5 characters, encodes empty
 * input as empty text, and refuses a length that is not a multiple of 4. new_invoke_key gives 20
 * characters from the Z85 alphabet, and 50 calls in a row must all differ. keys_equal needs equal
 * lengths and every character equal.
 */
#include <gtest/gtest.h>

#include <set>

#include "invoke_key.h"

using namespace tisko::shell;

TEST(Z85, KnownAnswer) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello), "HelloWorld");
    const std::uint8_t zeros[4] = {};
    EXPECT_EQ(z85_encode(zeros), "00000");
    const std::uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z85_encode(ones), "%nSc0");
    EXPECT_EQ(z85_encode({}), "");
    const std::uint8_t odd[5] = {};
    // 5 bytes is not a multiple of 4, so no text is produced.
    EXPECT_FALSE(z85_encode(odd).has_value());
}

TEST(InvokeKey, TwentyZ85CharactersFreshEachTime) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto key = new_invoke_key();
        ASSERT_TRUE(key.has_value());
        ASSERT_EQ(key->size(), 20u);
        EXPECT_EQ(key->find_first_not_of(alphabet), std::string::npos);
        // Nothing a script string literal would need escaped.
        EXPECT_EQ(key->find_first_of("\"'\\`"), std::string::npos);
        seen.insert(*key);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(InvokeKey, ComparisonNeedsEveryCharacter) {
    EXPECT_TRUE(keys_equal("abcde", "abcde"));
    EXPECT_FALSE(keys_equal("abcde", "abcdf"));
    EXPECT_FALSE(keys_equal("abcde", "abcd"));
    EXPECT_FALSE(keys_equal("", "a"));
}
