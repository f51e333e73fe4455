// Opening a blob within its own buffer, as the document loads do, against the
// known answers of an independent AES-256-GCM implementation.
#include <gtest/gtest.h>

#include "base/hex.h"
#include "codec.h"
#include "crypto.h"

namespace tisko::vault {
namespace {

// Key bytes 0 through 31, the key the known answers were made with.
KeyBytes counting_key() {
    KeyBytes k;
    for (int i = 0; i < 32; ++i) k[i] = static_cast<std::uint8_t>(i);
    return k;
}

// Lays out a blob as a 12-byte nonce (bytes 0 through 11), then the ciphertext, then the tag.
std::string blob_of(std::string_view ct_and_tag_hex) {
    std::string nonce;
    for (int i = 0; i < 12; ++i) nonce.push_back(static_cast<char>(i));
    return nonce + base::hex_decode(ct_and_tag_hex).value();
}

// Success returns nullopt and leaves the plaintext in the same string. The first blob's hex is 21
// bytes: 5 of ciphertext and 16 of tag. The second is a 16-byte tag alone.
TEST(BlobInPlace, OpensKnownAnswers) {
    struct Case {
        const char* hex;
        std::string plain;
    } cases[] = {{"136ba570aad2b0b75c239275a122db2b15360339f1", "Tisko"}, {"f4c2db1dc38805a37b92171c5d0a81cc", ""}};
    for (const auto& c : cases) {
        std::string blob = blob_of(c.hex);
        EXPECT_EQ(decrypt_blob_in_place(blob, counting_key()), std::nullopt) << c.plain;
        EXPECT_EQ(blob, c.plain);
    }
}

// Any failure must empty the buffer. Under 12 bytes counts as too short; 27 bytes has a nonce but
// fails as a cipher error.
TEST(BlobInPlace, RefusesAndWipesWhatDoesNotOpen) {
    const std::string good = blob_of("136ba570aad2b0b75c239275a122db2b15360339f1");
    KeyBytes other = counting_key();
    other[0] ^= 1;
    // Flips one bit in the nonce, in the first ciphertext byte and in the last tag byte.
    for (std::size_t at : {std::size_t(0), std::size_t(12), good.size() - 1}) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        EXPECT_EQ(decrypt_blob_in_place(bad, counting_key()).value_or(""), kCipherFailure) << at;
        EXPECT_TRUE(bad.empty()) << "the unchecked plaintext stayed in the buffer";
    }
    std::string wrong_key = good;
    EXPECT_EQ(decrypt_blob_in_place(wrong_key, other).value_or(""), kCipherFailure);
    std::string short_blob(11, 'x'), no_tag(27, 'x');
    EXPECT_EQ(decrypt_blob_in_place(short_blob, counting_key()).value_or(""), kCiphertextTooShort);
    EXPECT_EQ(decrypt_blob_in_place(no_tag, counting_key()).value_or(""), kCipherFailure);
}

// A 3 MiB text must round-trip through encrypt_blob and the in-place open.
TEST(BlobInPlace, LargeTextRoundTrips) {
    std::string text(3 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 131 + (i >> 9));
    std::string blob = encrypt_blob(text, counting_key()).value();
    EXPECT_EQ(decrypt_blob_in_place(blob, counting_key()), std::nullopt);
    EXPECT_TRUE(blob == text);
}

}  // namespace
}  // namespace tisko::vault
