// UTF-8 as RFC 3629 defines it: the one decoder that checks text, reads JSON
// strings, cleans names and repairs bytes for display.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tisko::base {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// One character, or one maximal ill-formed subpart, of a byte text.
struct Utf8Unit {
    char32_t code_point = 0;  // when valid
    std::size_t length = 1;  // bytes taken; at least 1
    bool valid = false;
    bool cut_short = false;  // ill-formed because the text ends inside it
};

// The unit starting at bytes[at] (at < bytes.size()). Well-formed leads and
// their first continuation: C2-DF; E0 A0-BF; E1-EC, EE-EF; ED 80-9F; F0
// 90-BF; F1-F3; F4 80-8F; every later continuation 80-BF. So overlong forms,
// surrogates and code points past U+10FFFF are ill-formed. Defined here so
// that the scanners reading megabytes of text inline it.
inline Utf8Unit next_utf8(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = byte(at);
    if (b < 0x80) return {b, 1, true, false};
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, false, false};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (at + k >= bytes.size()) return {0, k, false, true};
        const unsigned char c = byte(at + k);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return {0, k, false, false};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, need + 1, true, false};
}

// Whether bytes are well-formed UTF-8 by the same rules, checked many bytes
// at a time with the widest vector instructions the processor has.
bool is_utf8(std::string_view bytes);

// nullopt when bytes are well-formed UTF-8; otherwise
// "invalid utf-8 sequence of N bytes from index I" or
// "incomplete utf-8 byte sequence from index I".
Status check_utf8(std::string_view bytes);

// Bytes as UTF-8 text, each maximal ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tisko::base
