// hex_decode: an odd length is "Invalid hex length", a non-digit "invalid
// digit found in string"; what it accepts encodes back to the same digits in
// lower case, and any bytes survive encoding and decoding.
#include <cctype>
#include <cstdint>
#include <string>

#include "base/hex.h"
#include "fuzz_support.h"

using namespace tisko;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    auto decoded = base::hex_decode(text);
    bool all_digits = true;
    std::string lower;
    for (char c : text) {
        all_digits = all_digits && std::isxdigit(static_cast<unsigned char>(c));
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (size % 2 != 0) {
        FUZZ_CHECK(!decoded && decoded.error() == "Invalid hex length");
    } else if (!all_digits) {
        FUZZ_CHECK(!decoded && decoded.error() == "invalid digit found in string");
    } else {
        FUZZ_CHECK(decoded && decoded->size() == size / 2);
        FUZZ_CHECK(base::hex_encode(*decoded) == lower);
    }
    auto back = base::hex_decode(base::hex_encode(text));
    FUZZ_CHECK(back && *back == text);
    return 0;
}
