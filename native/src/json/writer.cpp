#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/hex.h"
#include "base/utf8.h"
#include "escape.h"
#include "json/json.h"
#include "simd.h"

namespace tisko::json {

namespace {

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

constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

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

inline char* put_plain_or_escape(char* o, unsigned char c) {
    if (!needs_escape(c)) {
        *o++ = static_cast<char>(c);
        return o;
    }
    return put_escape(o, c);
}

// The result is written in one pass, straight from the text: it is sized
// for the text and some escapes, and grown only for a text with more. A
// block body stores whole vectors, so it runs only while kRoom bytes are
// free: enough for a block of escapes and the vectors stored past them.
// The block loops keep the output place in a local pointer: held in a
// member, every store of a character could change it, and the compiler
// would reload it after each one.
class Output {
public:
    static constexpr std::size_t kRoom = 512;

    Output(std::string& out, std::size_t n) : out_(out) {
        const std::size_t start = out.size();
        out_.resize(start + n + n / 8 + kRoom + 2);
        out_[start] = '"';
        used_ = start + 1;
    }
    // Where to write next, with at least kRoom bytes free; and the last
    // place from which a block may still be written.
    char* stretch(char*& limit) {
        reserve(kRoom);
        limit = out_.data() + out_.size() - kRoom;
        return out_.data() + used_;
    }
    void done(char* o) { used_ = std::size_t(o - out_.data()); }
    // The rest of the text, byte by byte, and the closing quote; whether
    // the text was all ASCII, given whether it was up to k.
    bool finish(const unsigned char* in, std::size_t k, std::size_t n, bool ascii) {
        reserve(6 * (n - k) + 1);
        char* o = out_.data() + used_;
        unsigned high = 0;
        for (; k < n; ++k) {
            high |= in[k] & 0x80;
            o = put_plain_or_escape(o, in[k]);
        }
        *o++ = '"';
        out_.resize(std::size_t(o - out_.data()));
        return ascii && high == 0;
    }

private:
    // At least `need` bytes free.
    void reserve(std::size_t need) {
        if (out_.size() - used_ >= need) return;
        out_.resize(std::max(out_.size() + out_.size() / 2, used_ + need));
    }

    std::string& out_;
    std::size_t used_;
};

bool write_bytewise(std::string& out, std::string_view s) {
    Output o(out, s.size());
    return o.finish(reinterpret_cast<const unsigned char*>(s.data()), 0, s.size(), true);
}

#if defined(__SSE2__)
// Sixteen bytes at a time. A block is stored whole; at each byte that needs
// an escape, the escape is written and the sixteen bytes after that byte are
// stored behind it, so that the block's plain bytes land where they belong.
// Those loads reach up to 32 bytes ahead, hence the loop's bound.
bool write_sse2(std::string& out, std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Output dst(out, n);
    unsigned high = 0;
    std::size_t k = 0;
    while (k + 32 <= n) {
        char* limit;
        char* o = dst.stretch(limit);
        for (; k + 32 <= n && o <= limit; k += 16) {
            const __m128i v = load16(in + k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            high |= mask_of(v);
            unsigned mask = mask_of(_mm_or_si128(controls(v), quotes(v)));
            if (!mask) {
                o += 16;
                continue;
            }
            const unsigned char* b = in + k;
            char* seg = o;  // where b[0] would land in the current stretch
            do {
                const unsigned p = static_cast<unsigned>(__builtin_ctz(mask));
                mask &= mask - 1;
                char* next = put_escape(seg + p, b[p]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(next), load16(b + p + 1));
                seg = next - p - 1;
            } while (mask);
            o = seg + 16;
        }
        dst.done(o);
    }
    return dst.finish(in, k, n, high == 0);
}
#endif

#if defined(__x86_64__)
// GCC 12's own AVX-512 headers pass an undefined vector as the unused
// source of some intrinsics, which it then warns about.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define TISKO_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2,popcnt")))

bool has_avx512_expand() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
}

// Thirty-two bytes spread out with a backslash before each one marked in
// esc (a masked expand, its mask computed by doubling each marked position
// with pdep and squeezing out the unused halves with pext); answers the
// place after them.
TISKO_AVX512_TARGET inline char* expand32(char* o, __m512i body, std::uint32_t esc) {
    constexpr std::uint64_t kEven = 0x5555555555555555ULL, kOdd = 0xAAAAAAAAAAAAAAAAULL;
    // Output slot 2i holds the backslash for byte i (when it has one), 2i + 1
    // the byte: keep the used slots, mark the bytes.
    const std::uint64_t bytes = _pext_u64(kOdd, _pdep_u64(esc, kEven) | kOdd);
    _mm512_storeu_si512(o, _mm512_mask_expand_epi8(_mm512_set1_epi8('\\'), bytes, body));
    return o + 32 + _mm_popcnt_u32(esc);
}

// Sixty-four bytes at a time, with no branch on where in the block the
// escapes fall: each byte to escape becomes its escape letter, and each half
// of the block is spread out around its backslashes. A block with no byte
// to escape is stored as it is; one with a control character that has no
// letter (written \u00xx) goes byte by byte.
TISKO_AVX512_TARGET bool write_avx512(std::string& out, std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Output dst(out, n);
    // The letters of the short escapes of control characters, by the low
    // four bits (\b \t \n \f \r are 0x08 0x09 0x0A 0x0C 0x0D; no byte
    // from 0x10 has one), in each 128-bit lane. Made from an immediate: a
    // table in memory would be loaded again for every block, as the compiler
    // cannot tell it apart from the bytes the loop stores.
    const __m512i letters = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0));
    const __m512i space = _mm512_set1_epi8(0x20), sixteen = _mm512_set1_epi8(0x10), quote = _mm512_set1_epi8('"'),
                  backslash = _mm512_set1_epi8('\\');
    const __m512i upper = _mm512_set_epi64(7, 6, 5, 4, 7, 6, 5, 4);  // the block's second half, moved down
    __mmask64 high = 0;
    std::size_t k = 0;
    while (k + 64 <= n) {
        char* limit;
        char* o = dst.stretch(limit);
        for (; k + 64 <= n && o <= limit; k += 64) {
            const __m512i v = _mm512_loadu_si512(in + k);
            high |= _mm512_movepi8_mask(v);
            const __mmask64 ctrl = _mm512_cmplt_epu8_mask(v, space);
            const __mmask64 esc = ctrl | _mm512_cmpeq_epi8_mask(v, quote) | _mm512_cmpeq_epi8_mask(v, backslash);
            if (esc == 0) {
                _mm512_storeu_si512(o, v);
                o += 64;
                continue;
            }
            const __m512i letter = _mm512_shuffle_epi8(letters, v);
            const __mmask64 lettered = _mm512_mask_test_epi8_mask(_mm512_cmplt_epu8_mask(v, sixteen), letter, letter);
            if (ctrl & ~lettered) {
                for (std::size_t i = 0; i < 64; ++i) o = put_plain_or_escape(o, in[k + i]);
                continue;
            }
            const __m512i body = _mm512_mask_blend_epi8(ctrl, v, letter);
            o = expand32(o, body, static_cast<std::uint32_t>(esc));
            o = expand32(o, _mm512_permutexvar_epi64(upper, body), static_cast<std::uint32_t>(esc >> 32));
        }
        dst.done(o);
    }
    return dst.finish(in, k, n, high == 0);
}
#pragma GCC diagnostic pop
#endif

bool always() { return true; }

constexpr Escaper kEscapers[] = {
#if defined(__x86_64__)
    {"avx512", has_avx512_expand, write_avx512},
#endif
#if defined(__SSE2__)
    {"sse2", always, write_sse2},
#endif
    {"bytewise", always, write_bytewise},
};

using WriteFn = bool (*)(std::string&, std::string_view);
// The widest way this processor runs, chosen at its first use.
WriteFn writer() {
    static const WriteFn chosen = [] {
        for (const Escaper& e : kEscapers)
            if (e.available()) return e.write;
        return &write_bytewise;
    }();
    return chosen;
}

}  // namespace

std::span<const Escaper> escapers() { return kEscapers; }

void write_string(std::string& out, std::string_view s) { writer()(out, s); }

bool write_checked_string(std::string& out, std::string_view s) {
    // Text of ASCII alone, known from the escaping pass, needs no check.
    return writer()(out, s) || base::is_utf8(s);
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
