#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace tisko::base {

Status check_utf8(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs go eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const Utf8Unit u = next_utf8(bytes, i);
        if (u.cut_short) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        if (!u.valid)
            return "invalid utf-8 sequence of " + std::to_string(u.length) + " bytes from index " + std::to_string(i);
        i += u.length;
    }
    return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Unit u = next_utf8(bytes, i);
        if (u.valid) out.append(bytes.substr(i, u.length));
        else out += kReplacementCharacter;
        i += u.length;
    }
    return out;
}

}  // namespace tisko::base
