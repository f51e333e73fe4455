// Blob decryption on arbitrary bytes never opens and never crashes; a real
// blob opens to its plaintext, and any change to it (a flipped bit, a cut, an
// added byte) makes it fail with the cipher failure text.
#include <cstdint>
#include <string>

#include "crypto.h"
#include "fuzz_support.h"

using namespace tisko::vault;

namespace {
KeyBytes key_of(std::uint8_t seed) {
    KeyBytes k;
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(seed + i * 31);
    return k;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = as_text(data, size);
    const KeyBytes key = key_of(7);

    // As a stored file: never opens (forging a tag is out of reach).
    auto opened = decrypt_blob(bytes, key);
    FUZZ_CHECK(!opened);
    FUZZ_CHECK(opened.error() == (size < kNonceLen ? kCiphertextTooShort : kCipherFailure), "%s",
               opened.error().c_str());

    // As a plaintext: sealed, it opens to itself and to nothing once changed.
    auto sealed = encrypt_blob(bytes, key);
    FUZZ_CHECK(sealed && sealed->size() == size + kBlobOverhead);
    auto back = decrypt_blob(*sealed, key);
    FUZZ_CHECK(back && *back == bytes);
    FUZZ_CHECK(!decrypt_blob(*sealed, key_of(8)));
    if (size > 0) {
        std::string flipped = *sealed;
        const std::size_t at = data[0] % flipped.size();
        flipped[at] = static_cast<char>(flipped[at] ^ (1u << (data[size - 1] % 8)));
        auto f = decrypt_blob(flipped, key);
        FUZZ_CHECK(!f && f.error() == kCipherFailure, "a flipped bit at %zu went unnoticed", at);
        auto cut = decrypt_blob(std::string_view(*sealed).substr(0, sealed->size() - 1 - data[0] % sealed->size()),
                                key);
        FUZZ_CHECK(!cut);
    }
    auto longer = decrypt_blob(*sealed + "x", key);
    FUZZ_CHECK(!longer && longer.error() == kCipherFailure);
    return 0;
}
