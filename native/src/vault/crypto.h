// Authenticated encryption of every stored secret, and the password-based key
// derivation. A blob is nonce (12 random bytes, fresh for every encryption),
// ciphertext (as long as the plaintext) and the 16-byte GCM tag, under
// AES-256-GCM with no associated data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tisko::vault {

using KeyBytes = std::array<std::uint8_t, 32>;

// A key copy that wipes itself when it goes.
struct SecretKey {
    KeyBytes bytes{};
    SecretKey() = default;
    explicit SecretKey(const KeyBytes& k) : bytes(k) {}
    SecretKey(const SecretKey& o) : bytes(o.bytes) {}
    SecretKey& operator=(const SecretKey& o);
    ~SecretKey();
};

void wipe(void* p, std::size_t n);
void wipe(std::string& s);

// The one text for every failure of the cipher itself.
inline constexpr std::string_view kCipherFailure = "Cipher failure";
inline constexpr std::string_view kCiphertextTooShort = "Ciphertext too short";

inline constexpr std::size_t kNonceLen = 12;
inline constexpr std::size_t kTagLen = 16;
inline constexpr std::size_t kBlobOverhead = kNonceLen + kTagLen;

Result<std::string> encrypt_blob(std::string_view plaintext, const KeyBytes& key);
// No byte of plaintext leaves on a tag mismatch.
Result<std::string> decrypt_blob(std::string_view blob, const KeyBytes& key);
// The same, within blob's own buffer: on success blob holds the plaintext; on
// failure it is wiped and the error is answered.
Status decrypt_blob_in_place(std::string& blob, const KeyBytes& key);
// The same over the size bytes at bytes, leaving the plaintext where it was
// opened, after the nonce: the view answered. Saves moving a document of
// many megabytes.
Result<std::string_view> open_blob_in_place(char* bytes, std::size_t size, const KeyBytes& key);

// PBKDF2-HMAC-SHA-256, 100,000 rounds, 32 bytes.
inline constexpr unsigned kPbkdf2Rounds = 100000;
KeyBytes derive_key(std::string_view password, std::string_view salt);

// Bytes from the system's secure random source; false when it failed.
bool random_bytes(std::uint8_t* out, std::size_t n);

}  // namespace tisko::vault
