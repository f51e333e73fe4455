#include "base/utf8.h"

#include <simdjson.h>

namespace tisko::base {

bool is_utf8(std::string_view bytes) { return simdjson::validate_utf8(bytes.data(), bytes.size()); }

Status check_utf8(std::string_view bytes) {
    // Text is checked whole at vector speed; only a faulty one is walked
    // character by character, to tell where and how it breaks.
    if (is_utf8(bytes)) return std::nullopt;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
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
