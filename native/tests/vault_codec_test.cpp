/*
 * Base64 with the "+" and "/" alphabet and "=" padding. Decoding is strict, and each refusal has
 * its own message. A length that leaves 1 symbol over a multiple of 4 is refused first. Next the
 * bytes are scanned, with "=" allowed only as at most two final padding symbols. Then missing
 * padding is checked, and last a final symbol whose unused low bits are not zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec.h"

namespace tisko::vault {
namespace {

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

// Bytes are reported by decimal value and offset. Worked example: "Zm9v Zm8=" has 9 symbols,
// leaving 1 over, so the length error comes before the space. "Zm9v Zg=" has 8 symbols, so the
// space at offset 4 is reported as byte 32.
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
