#include <array>
#include <charconv>
#include <cstring>

#include "base/hex.h"
#include "json/json.h"
#include "simd.h"

namespace tisko::json {

namespace {

// Extra bytes each byte takes when written inside a string: 0 for most, 1 for
// the two-character escapes, 5 for \u00xx.
constexpr std::array<std::uint8_t, 256> escape_extra() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 5;
    for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) t[c] = 1;
    return t;
}
constexpr auto kEscapeExtra = escape_extra();

// The second character of each two-character escape, 0 for the bytes written
// as \u00xx and for those written as they are.
constexpr std::array<char, 256> short_escapes() {
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    return t;
}
constexpr auto kShortEscape = short_escapes();

inline char* put_escape(char* o, unsigned char c) {
    o[0] = '\\';
    if (char e = kShortEscape[c]) {
        o[1] = e;
        return o + 2;
    }
    o[1] = 'u';
    o[2] = '0';
    o[3] = '0';
    o[4] = base::kHexDigits[c >> 4];
    o[5] = base::kHexDigits[c & 0xF];
    return o + 6;
}

// The bytes the escapes add to a text.
std::size_t escape_extra_of(const unsigned char* in, std::size_t n) {
    std::size_t extra = 0, k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        const __m128i v = load16(in + k);
        for (unsigned m = mask_of(_mm_or_si128(controls(v), quotes(v))); m; m &= m - 1)
            extra += kEscapeExtra[in[k + static_cast<unsigned>(__builtin_ctz(m))]];
    }
#endif
    for (; k < n; ++k) extra += kEscapeExtra[in[k]];
    return extra;
}

}  // namespace

void write_string(std::string& out, std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // Size the result once: long texts (a whole note index) have many quotes.
    const std::size_t extra = escape_extra_of(in, n);
    const std::size_t start = out.size();
    out.resize(start + n + extra + 2);
    char* o = out.data() + start;
    *o++ = '"';
    std::size_t k = 0;
    if (extra == 0) {
        std::memcpy(o, s.data(), n);
        o += n;
        k = n;
    }
#if defined(__SSE2__)
    // Each block is stored whole and the output moves on past its plain
    // part. The store stays inside the result: every byte still to read
    // writes at least one byte, and sixteen are still to read.
    while (k + 16 <= n) {
        const __m128i v = load16(in + k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        const unsigned mask = mask_of(_mm_or_si128(controls(v), quotes(v)));
        if (!mask) {
            o += 16;
            k += 16;
            continue;
        }
        const unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
        o += plain;
        k += plain;
        o = put_escape(o, in[k++]);
    }
#endif
    for (; k < n; ++k) {
        const unsigned char c = in[k];
        if (kEscapeExtra[c] == 0) *o++ = static_cast<char>(c);
        else o = put_escape(o, c);
    }
    *o = '"';
}

std::string quote(std::string_view s) {
    std::string out;
    write_string(out, s);
    return out;
}

void write_int(std::string& out, std::int64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

}  // namespace tisko::json
