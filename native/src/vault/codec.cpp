/*
 * Encodes bytes as standard padded base64 and decodes it strictly. Decoding uses a 256-entry value
 * table built at compile time from the alphabet. Errors name the offending byte and its offset.
 */
#include "codec.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tisko::vault {

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, "=" included, maps to -1, so one lookup tells a symbol from a
// non-symbol.
constexpr std::array<std::int8_t, 256> b64_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kB64[k])] = static_cast<std::int8_t>(k);
    return t;
}
constexpr auto kB64Values = b64_table();

// For example, byte_error("Invalid byte ", 33, 5) gives "Invalid byte 33, offset 5.".
std::string byte_error(const char* what, unsigned char byte, std::size_t offset) {
    return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    // Each started group of three bytes takes four symbols: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    out.resize((n + 2) / 3 * 4);
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t v = (std::uint32_t(s[i]) << 16) | (std::uint32_t(s[i + 1]) << 8) | s[i + 2];
        *o++ = kB64[v >> 18];
        *o++ = kB64[(v >> 12) & 63];
        *o++ = kB64[(v >> 6) & 63];
        *o++ = kB64[v & 63];
    }
    // One leftover byte gives two symbols and "=="; for example, the byte 77 encodes as "TQ==".
    if (n - i == 1) {
        std::uint32_t v = std::uint32_t(s[i]) << 16;
        *o++ = kB64[v >> 18];
        *o++ = kB64[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        std::uint32_t v = (std::uint32_t(s[i]) << 16) | (std::uint32_t(s[i + 1]) << 8);
        *o++ = kB64[v >> 18];
        *o++ = kB64[(v >> 12) & 63];
        *o++ = kB64[(v >> 6) & 63];
        *o++ = '=';
    }
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    auto symbol = [&](std::size_t k) { return kB64Values[s[k]] >= 0; };

    // A length of 4k+1 can never be valid; it is told before anything else.
    if (n % 4 == 1) {
        unsigned char last = s[n - 1];
        if (last != '=' && kB64Values[last] < 0) return Fail{byte_error("Invalid byte ", last, n - 1)};
        return Fail{"Encoded text cannot have a 6-bit remainder."};
    }
    // The first character that is neither a symbol nor padding. "=" is
    // padding only third or fourth in its group of four with nothing but "="
    // after it; a run of "=" that is not is reported at its first "=".
    std::size_t symbols = n;
    for (std::size_t k = 0; k < n; ++k) {
        if (symbol(k)) continue;
        if (s[k] != '=') return Fail{byte_error("Invalid byte ", s[k], k)};
        std::size_t run_end = k;
        while (run_end < n && s[run_end] == '=') ++run_end;
        // In "QUJDRA==" the first "=" is at offset 6. Since 6 % 4 = 2 and (8 - 1) / 4 = 6 / 4 = 1,
        // it is padding. In "QQ=A" the run of "=" stops before the end, so it is refused.
        bool padding = run_end == n && k % 4 >= 2 && (n - 1) / 4 == k / 4;
        if (!padding) return Fail{byte_error("Invalid byte ", '=', k)};
        symbols = k;
        break;
    }
    // Text without "=" must still form whole groups of four, so "QUJDRA" (6 characters) fails
    // here. Empty text passes and decodes to nothing.
    if (n % 4 != 0) return Fail{"Invalid padding"};
    const std::size_t pad = n - symbols;
    // With two "=", the last symbol gives only its top 2 bits to the final byte, so its low 4 bits
    // must be zero; "TR==" is refused.
    if (pad == 2 && (kB64Values[s[n - 3]] & 0x0F) != 0)
        return Fail{byte_error("Invalid last symbol ", s[n - 3], n - 3)};
    // With one "=", three symbols carry 18 bits of which only 16 are used, so the low 2 bits of
    // the last symbol must be zero.
    if (pad == 1 && (kB64Values[s[n - 2]] & 0x03) != 0)
        return Fail{byte_error("Invalid last symbol ", s[n - 2], n - 2)};

    std::string out;
    // The padding rules leave a remainder of 0, 2 or 3 symbols, never 1. For example, 6 symbols
    // give 6 * 3 / 4 = 4 bytes.
    out.resize(symbols * 3 / 4);
    char* o = out.data();
    std::size_t k = 0;
    for (; k + 4 <= symbols; k += 4) {
        std::uint32_t v = (std::uint32_t(kB64Values[s[k]]) << 18) | (std::uint32_t(kB64Values[s[k + 1]]) << 12) |
                          (std::uint32_t(kB64Values[s[k + 2]]) << 6) | std::uint32_t(kB64Values[s[k + 3]]);
        *o++ = static_cast<char>(v >> 16);
        *o++ = static_cast<char>((v >> 8) & 0xFF);
        *o++ = static_cast<char>(v & 0xFF);
    }
    if (symbols - k == 2) {
        std::uint32_t v = (std::uint32_t(kB64Values[s[k]]) << 18) | (std::uint32_t(kB64Values[s[k + 1]]) << 12);
        *o++ = static_cast<char>(v >> 16);
    } else if (symbols - k == 3) {
        std::uint32_t v = (std::uint32_t(kB64Values[s[k]]) << 18) | (std::uint32_t(kB64Values[s[k + 1]]) << 12) |
                          (std::uint32_t(kB64Values[s[k + 2]]) << 6);
        *o++ = static_cast<char>(v >> 16);
        *o++ = static_cast<char>((v >> 8) & 0xFF);
    }
    return out;
}

}  // namespace tisko::vault
