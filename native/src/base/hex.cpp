/*
 * Converts bytes to lower-case hex and back, two digits per byte with the high nibble first.
 */
#include "base/hex.h"

namespace tisko::base {

std::string hex_encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 0xF]);
    }
    return out;
}

Result<std::string> hex_decode(std::string_view text) {
    // An odd length is refused before the loop, so text[k + 1] always exists.
    if (text.size() % 2 != 0) return Fail{"Invalid hex length"};
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t k = 0; k < text.size(); k += 2) {
        int hi = hex_digit_value(text[k]);
        int lo = hex_digit_value(text[k + 1]);
        if (hi < 0 || lo < 0) return Fail{"invalid digit found in string"};
        // For example, "4F" gives 4 * 16 + 15 = 79.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

}  // namespace tisko::base
