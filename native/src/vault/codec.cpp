#include "codec.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tisko::vault {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> b64_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kB64[k])] = static_cast<std::int8_t>(k);
    return t;
}
constexpr auto kB64Values = b64_table();

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string byte_error(const char* what, unsigned char byte, std::size_t offset) {
    return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

Status check_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    auto invalid = [&](int len) {
        return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(i);
    };
    auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(i); };
    while (i < n) {
        // ASCII runs go eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t width;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            width = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            width = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            width = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return invalid(1);
        }
        for (std::size_t k = 1; k < width; ++k) {
            if (i + k >= n) return incomplete();
            unsigned char c = s[i + k];
            bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
            if (!ok) return invalid(static_cast<int>(k));
        }
        i += width;
    }
    return std::nullopt;
}

std::string hex_encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

Result<std::string> hex_decode(std::string_view text) {
    if (text.size() % 2 != 0) return Fail{"Invalid hex length"};
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t k = 0; k < text.size(); k += 2) {
        int hi = hex_digit(static_cast<unsigned char>(text[k]));
        int lo = hex_digit(static_cast<unsigned char>(text[k + 1]));
        if (hi < 0 || lo < 0) return Fail{"invalid digit found in string"};
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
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
        bool padding = run_end == n && k % 4 >= 2 && (n - 1) / 4 == k / 4;
        if (!padding) return Fail{byte_error("Invalid byte ", '=', k)};
        symbols = k;
        break;
    }
    if (n % 4 != 0) return Fail{"Invalid padding"};
    const std::size_t pad = n - symbols;
    if (pad == 2 && (kB64Values[s[n - 3]] & 0x0F) != 0)
        return Fail{byte_error("Invalid last symbol ", s[n - 3], n - 3)};
    if (pad == 1 && (kB64Values[s[n - 2]] & 0x03) != 0)
        return Fail{byte_error("Invalid last symbol ", s[n - 2], n - 2)};

    std::string out;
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
