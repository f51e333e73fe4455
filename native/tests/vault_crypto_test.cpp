/*
 * Key derivation and AES-256-GCM blobs laid out as a 12-byte nonce, then the ciphertext, then a
 * 16-byte tag. derive_key must match 32-byte known answers. encrypt_blob adds exactly 28 bytes and
 * a fresh nonce on every call. decrypt_blob reports under 12 bytes as too short. Every other
 * mismatch is reported as a cipher failure: a changed bit, a cut, an extra byte or a different
 * key.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/hex.h"
#include "codec.h"
#include "crypto.h"

namespace tisko::vault {
namespace {

// value() throws if the hex is malformed, which fails the test.
std::string unhex(std::string_view h) { return base::hex_decode(h).value(); }

KeyBytes counting_key() {
    KeyBytes k;
    for (int i = 0; i < 32; ++i) k[i] = static_cast<std::uint8_t>(i);
    return k;
}

// Known answers computed with an independent implementation.
TEST(Pbkdf2, KnownAnswers) {
    struct Case {
        std::string password;
        const char* salt_hex;
        const char* key_hex;
    } cases[] = {
        {"", "", "64a868d4b23af696d3734d0b814d04cdd1ac280128e97653a05f32b49c13a29a"},
        {"password", "00000000000000000000000000000000",
         "251f8a288adbd397631627dbaf9fc2cf11bf027e4e36cc88ed51e5237b7e4a98"},
        {std::string(100, 'a'), "00000000000000000000000000000000",
         "6e2e5d1d4c9dcfbc513d3fcec458d4a5ccd6ab18ad7929f52aac23c802c2e347"},
        {"correct horse battery staple", "000102030405060708090a0b0c0d0e0f",
         "49d49c25f597846209f0d92e7770ab64e1c75e94b4ce6c509265ee67175d2a1e"},
    };
    // The 32 derived bytes are compared as lowercase hex.
    for (const auto& c : cases) {
        KeyBytes key = derive_key(c.password, unhex(c.salt_hex));
        EXPECT_EQ(base::hex_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())), c.key_hex)
            << c.password;
    }
}

// A blob laid out nonce, ciphertext, tag by another AES-256-GCM
// implementation opens; ours has the same layout and size.
TEST(Blob, OpensKnownAnswerBlobs) {
    const std::string nonce = unhex("000102030405060708090a0b");
    struct Case {
        std::string plain;
        const char* ct_tag_hex;
    } cases[] = {
        {"Tisko", "136ba570aad2b0b75c239275a122db2b15360339f1"},
        {"", "f4c2db1dc38805a37b92171c5d0a81cc"},
    };
    for (const auto& c : cases) {
        auto plain = decrypt_blob(nonce + unhex(c.ct_tag_hex), counting_key());
        ASSERT_TRUE(plain) << plain.error();
        EXPECT_EQ(*plain, c.plain);
    }
    // The first blob is a 16-byte tag alone and opens to empty text. The second is 32 bytes, 16 of
    // ciphertext and 16 of tag, and opens to 16 bytes.
    KeyBytes zero{};
    const std::string zero_nonce(12, '\0');
    auto p0 = decrypt_blob(zero_nonce + unhex("530f8afbc74536b9a963b4f1c4cb738b"), zero);
    ASSERT_TRUE(p0);
    EXPECT_EQ(*p0, "");
    auto p16 = decrypt_blob(zero_nonce + unhex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"),
                            zero);
    ASSERT_TRUE(p16);
    EXPECT_EQ(*p16, std::string(16, '\0'));
    // Any other order of the parts does not open.
    std::string ct_tag = unhex("136ba570aad2b0b75c239275a122db2b15360339f1");
    // The first 12 bytes are always read as the nonce, so the parts in a different order fail
    // authentication.
    EXPECT_FALSE(decrypt_blob(ct_tag + nonce, counting_key()));
}

TEST(Blob, FreshNonceEveryTimeAndExactOverhead) {
    std::set<std::string> blobs, nonces;
    for (int i = 0; i < 50; ++i) {
        auto blob = encrypt_blob("same text", counting_key());
        ASSERT_TRUE(blob);
        // 9 bytes of text, plus 12 of nonce and 16 of tag, give 37.
        EXPECT_EQ(blob->size(), 9u + 28u);
        blobs.insert(*blob);
        nonces.insert(blob->substr(0, 12));
        EXPECT_EQ(decrypt_blob(*blob, counting_key()).value(), "same text");
    }
    EXPECT_EQ(blobs.size(), 50u);
    EXPECT_EQ(nonces.size(), 50u);
    auto empty = encrypt_blob("", counting_key());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 28u);
    EXPECT_EQ(decrypt_blob(*empty, counting_key()).value(), "");
}

// 0 to 11 bytes lack a whole nonce. 12 and up reach the cipher; 28 bytes of 0x01 are still refused
// because the tag does not verify.
TEST(Blob, ShortBlobs) {
    struct Case {
        std::size_t len;
        std::string_view error;
    } cases[] = {
        {0, kCiphertextTooShort}, {11, kCiphertextTooShort}, {12, kCipherFailure},
        {27, kCipherFailure},     {28, kCipherFailure},
    };
    for (const auto& c : cases) {
        auto r = decrypt_blob(std::string(c.len, '\x01'), counting_key());
        ASSERT_FALSE(r) << c.len;
        EXPECT_EQ(r.error(), c.error) << c.len;
    }
}

TEST(Blob, EveryFlippedBitAndEveryCutIsRefused) {
    auto blob = encrypt_blob("a secret note", counting_key()).value();
    for (std::size_t byte = 0; byte < blob.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bad = blob;
            bad[byte] = static_cast<char>(bad[byte] ^ (1 << bit));
            auto r = decrypt_blob(bad, counting_key());
            ASSERT_FALSE(r) << byte << ":" << bit;
            EXPECT_EQ(r.error(), kCipherFailure);
        }
    }
    // Every prefix of at least 12 bytes is refused by authentication rather than reported as too
    // short.
    for (std::size_t len = 12; len < blob.size(); ++len)
        EXPECT_EQ(decrypt_blob(blob.substr(0, len), counting_key()).error(), kCipherFailure) << len;
    EXPECT_FALSE(decrypt_blob(blob + "x", counting_key()));
    // Flips each of the 256 key bits in turn.
    for (int bit = 0; bit < 256; ++bit) {
        KeyBytes other = counting_key();
        other[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        EXPECT_EQ(decrypt_blob(blob, other).error(), kCipherFailure) << bit;
    }
}

// An odd length over 3 MiB still costs exactly 28 bytes of overhead.
TEST(Blob, LargePlaintextRoundTrips) {
    std::string big(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131);
    auto blob = encrypt_blob(big, counting_key());
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->size(), big.size() + 28);
    EXPECT_EQ(decrypt_blob(*blob, counting_key()).value(), big);
}

}  // namespace
}  // namespace tisko::vault
