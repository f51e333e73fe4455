/*
 * Seals and opens AES-256-GCM blobs laid out as a random nonce, then the ciphertext, then the tag.
 * It derives keys with PBKDF2-HMAC-SHA256 and wipes key and plaintext memory through
 * OPENSSL_cleanse. Sealing and opening share one cipher object that is fetched once, and they feed
 * data to EVP in pieces below the int limit. Opening comes in a copying form and a form that
 * decrypts within the caller's buffer, and both report any cipher failure with one message.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tisko::vault {

namespace {

// Bounds of GCM with a 96-bit nonce: 2^36 bytes of plaintext, and a
// ciphertext-and-tag part of at most 2^36 + 16 bytes.
constexpr std::uint64_t kMaxPlaintext = std::uint64_t(1) << 36;

const EVP_CIPHER* aes_gcm() {
    // Fetched once; the implicit fetch of EVP_aes_256_gcm() costs a lookup
    // per call.
    static EVP_CIPHER* cipher = [] {
        // When the providers lack this cipher, the process ends here on first use.
        EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        if (!c) {
            std::fprintf(stderr, "tisko-notes: AES-256-GCM is not available\n");
            std::abort();
        }
        return c;
    }();
    return cipher;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Every cipher failure, whether a wrong key or a damaged tag, gives this one message.
Fail cipher_fail() { return Fail{std::string(kCipherFailure)}; }

// EVP takes int lengths; feed long texts in pieces.
constexpr std::size_t kChunk = std::size_t(1) << 30;

}  // namespace

// Copies only the key bytes. The destructor cleanses them, so each copy is wiped on its own.
SecretKey& SecretKey::operator=(const SecretKey& o) {
    bytes = o.bytes;
    return *this;
}
SecretKey::~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

void wipe(void* p, std::size_t n) { OPENSSL_cleanse(p, n); }
void wipe(std::string& s) {
    OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

bool random_bytes(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        // RAND_bytes takes an int count, so a larger request is met in pieces of at most INT_MAX.
        int piece = n > INT_MAX ? INT_MAX : static_cast<int>(n);
        if (RAND_bytes(out, piece) != 1) return false;
        out += piece;
        n -= static_cast<std::size_t>(piece);
    }
    return true;
}

Result<std::string> encrypt_blob(std::string_view plaintext, const KeyBytes& key) {
    if (plaintext.size() > kMaxPlaintext) return cipher_fail();
    // The blob is sized once and filled in place: nonce at the head, ciphertext after it, tag at
    // the end.
    std::string blob(plaintext.size() + kBlobOverhead, '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    // A fresh random nonce is drawn for each call, and the blob's own head is then passed as the
    // IV.
    if (!random_bytes(out, kNonceLen)) return cipher_fail();
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), aes_gcm(), key.data(), out, nullptr) != 1) return cipher_fail();
    auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    unsigned char* ct = out + kNonceLen;
    std::size_t done = 0;
    while (done < plaintext.size()) {
        std::size_t piece = std::min(kChunk, plaintext.size() - done);
        int outl = 0;
        if (EVP_EncryptUpdate(ctx.get(), ct + done, &outl, in + done, static_cast<int>(piece)) != 1)
            return cipher_fail();
        // GCM emits as many bytes as it takes in, so done also tracks the input position.
        done += static_cast<std::size_t>(outl);
    }
    int outl = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), ct + done, &outl) != 1) return cipher_fail();
    // The tag is fetched only after the final call and is placed right after the ciphertext, at
    // nonce length plus plaintext length.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen), ct + plaintext.size()) != 1)
        return cipher_fail();
    return blob;
}

Result<std::string> decrypt_blob(std::string_view blob, const KeyBytes& key) {
    // A blob shorter than a nonce gets its own message. One long enough for a nonce but not for
    // the whole overhead fails like any cipher error.
    if (blob.size() < kNonceLen) return Fail{std::string(kCiphertextTooShort)};
    if (blob.size() < kBlobOverhead) return cipher_fail();
    const std::size_t n = blob.size() - kBlobOverhead;
    if (n + kTagLen > kMaxPlaintext + 16) return cipher_fail();
    auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* nonce = in;
    const unsigned char* ct = in + kNonceLen;
    const unsigned char* tag = ct + n;
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), aes_gcm(), key.data(), nonce, nullptr) != 1) return cipher_fail();
    // The expected tag is set before any data, so that the final call can check it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen),
                            const_cast<unsigned char*>(tag)) != 1)
        return cipher_fail();
    std::string plain(n, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The plaintext is only handed out once the tag has matched; until then
    // it stays in this buffer, which is wiped on failure.
    std::size_t done = 0;
    while (done < n) {
        std::size_t piece = std::min(kChunk, n - done);
        int outl = 0;
        if (EVP_DecryptUpdate(ctx.get(), out + done, &outl, ct + done, static_cast<int>(piece)) != 1) {
            wipe(plain);
            return cipher_fail();
        }
        done += static_cast<std::size_t>(outl);
    }
    int outl = 0;
    // The tag comparison inside is constant-time.
    if (EVP_DecryptFinal_ex(ctx.get(), out + done, &outl) != 1) {
        wipe(plain);
        return cipher_fail();
    }
    return plain;
}

Result<std::string_view> open_blob_in_place(char* bytes, std::size_t size, const KeyBytes& key) {
    if (size < kNonceLen) return Fail{std::string(kCiphertextTooShort)};
    if (size < kBlobOverhead) return cipher_fail();
    const std::size_t n = size - kBlobOverhead;
    if (n + kTagLen > kMaxPlaintext + 16) return cipher_fail();
    auto* data = reinterpret_cast<unsigned char*>(bytes);
    unsigned char tag[kTagLen];
    // The tag is copied out of the buffer before decryption starts inside that buffer.
    std::memcpy(tag, data + kNonceLen + n, kTagLen);
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), aes_gcm(), key.data(), data, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen), tag) != 1)
        return cipher_fail();
    // GCM decrypts in place when input and output are the same bytes; the
    // unauthenticated plaintext is wiped with the rest on a mismatch.
    unsigned char* ct = data + kNonceLen;
    std::size_t done = 0;
    while (done < n) {
        std::size_t piece = std::min(kChunk, n - done);
        int outl = 0;
        if (EVP_DecryptUpdate(ctx.get(), ct + done, &outl, ct + done, static_cast<int>(piece)) != 1) {
            // The whole buffer is wiped, nonce and tag included, so the caller is left with no
            // partial plaintext.
            wipe(bytes, size);
            return cipher_fail();
        }
        done += static_cast<std::size_t>(outl);
    }
    int outl = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), ct + done, &outl) != 1) {
        wipe(bytes, size);
        return cipher_fail();
    }
    // The view points into the caller's bytes just after the nonce, and is valid only as long as
    // those bytes are.
    return std::string_view(bytes + kNonceLen, n);
}

Status decrypt_blob_in_place(std::string& blob, const KeyBytes& key) {
    auto plain = open_blob_in_place(blob.data(), blob.size(), key);
    if (!plain) {
        blob.clear();
        return plain.error();
    }
    // Moves the plaintext to the front and trims the rest: a blob of overhead plus 5 bytes ends as
    // those 5 plaintext bytes. On failure the buffer was already wiped, and the blob is emptied.
    std::memmove(blob.data(), plain->data(), plain->size());
    blob.resize(plain->size());
    return std::nullopt;
}

KeyBytes derive_key(std::string_view password, std::string_view salt) {
    KeyBytes key{};
    // OpenSSL keys the HMAC once with the password and reuses that state for
    // every round.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(kPbkdf2Rounds), EVP_sha256(), static_cast<int>(key.size()),
                          key.data()) != 1) {
        // A failed derivation ends the process, so every return hands back a derived key.
        std::fprintf(stderr, "tisko-notes: key derivation failed\n");
        std::abort();
    }
    return key;
}

}  // namespace tisko::vault
