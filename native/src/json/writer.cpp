#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/hex.h"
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
// free: enough for a block of escapes and the vector stored past them.
class Output {
public:
    static constexpr std::size_t kRoom = 256;

    Output(std::string& out, std::size_t n) : out_(out), start_(out.size()) {
        out_.resize(start_ + n + n / 8 + kRoom + 2);
        o_ = out_.data() + start_;
        *o_++ = '"';
    }
    char*& at() { return o_; }
    bool roomy() const { return std::size_t(out_.data() + out_.size() - o_) >= kRoom; }
    // At least `need` bytes free.
    void reserve(std::size_t need) {
        const std::size_t used = std::size_t(o_ - out_.data());
        if (out_.size() - used >= need) return;
        out_.resize(std::max(out_.size() + out_.size() / 2, used + need));
        o_ = out_.data() + used;
    }
    // The rest of the text, byte by byte, and the closing quote.
    void finish(const unsigned char* in, std::size_t k, std::size_t n) {
        reserve(6 * (n - k) + 1);
        for (; k < n; ++k) o_ = put_plain_or_escape(o_, in[k]);
        *o_++ = '"';
        out_.resize(std::size_t(o_ - out_.data()));
    }

private:
    std::string& out_;
    std::size_t start_;
    char* o_;
};

void write_bytewise(std::string& out, std::string_view s) {
    Output o(out, s.size());
    o.finish(reinterpret_cast<const unsigned char*>(s.data()), 0, s.size());
}

#if defined(__SSE2__)
// Sixteen bytes at a time. A block is stored whole; at each byte that needs
// an escape, the escape is written and the sixteen bytes after that byte are
// stored behind it, so that the block's plain bytes land where they belong.
// Those loads reach up to 32 bytes ahead, hence the loop's bound.
void write_sse2(std::string& out, std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Output dst(out, n);
    std::size_t k = 0;
    while (k + 32 <= n) {
        dst.reserve(Output::kRoom);
        char*& o = dst.at();
        for (; k + 32 <= n && dst.roomy(); k += 16) {
            const __m128i v = load16(in + k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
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
    }
    dst.finish(in, k, n);
}
#endif

#if defined(__x86_64__)
#define TISKO_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2,popcnt")))

bool has_avx512_expand() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
}

// Thirty-two bytes at a time with no branch on what they hold: each byte to
// escape becomes its escape letter, and the block is spread out with a
// backslash before each such letter (a masked expand, the mask computed by
// doubling each escaped position with pdep and squeezing out the unused
// halves with pext). A block with a control character that has no letter
// (written \u00xx) goes byte by byte.
TISKO_AVX512_TARGET void write_avx512(std::string& out, std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Output dst(out, n);
    // The letters of the short escapes of control characters, by the low
    // four bits (\b \t \n \f \r are 0x08 0x09 0x0A 0x0C 0x0D; no byte
    // from 0x10 has one).
    const __m256i letters = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,  //
                                             0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0);
    const __m256i space = _mm256_set1_epi8(0x20), sixteen = _mm256_set1_epi8(0x10), quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\');
    const __m512i backslashes = _mm512_set1_epi8('\\');
    constexpr std::uint64_t kEven = 0x5555555555555555ULL, kOdd = 0xAAAAAAAAAAAAAAAAULL;
    std::size_t k = 0;
    while (k + 32 <= n) {
        dst.reserve(Output::kRoom);
        char*& o = dst.at();
        for (; k + 32 <= n && dst.roomy(); k += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
            const __mmask32 ctrl = _mm256_cmplt_epu8_mask(v, space);
            const __mmask32 esc = ctrl | _mm256_cmpeq_epi8_mask(v, quote) | _mm256_cmpeq_epi8_mask(v, backslash);
            const __m256i letter = _mm256_shuffle_epi8(letters, v);
            const __mmask32 lettered = _mm256_mask_test_epi8_mask(_mm256_cmplt_epu8_mask(v, sixteen), letter, letter);
            if (ctrl & ~lettered) {
                for (std::size_t i = 0; i < 32; ++i) o = put_plain_or_escape(o, in[k + i]);
                continue;
            }
            const __m256i body = _mm256_mask_blend_epi8(ctrl, v, letter);
            // Output slot 2i holds the backslash for byte i (when it has
            // one), 2i + 1 the byte: keep the used slots, mark the bytes.
            const std::uint64_t used = _pdep_u64(esc, kEven) | kOdd;
            const std::uint64_t bytes = _pext_u64(kOdd, used);
            _mm512_storeu_si512(o, _mm512_mask_expand_epi8(backslashes, bytes, _mm512_castsi256_si512(body)));
            o += 32 + _mm_popcnt_u32(esc);
        }
    }
    dst.finish(in, k, n);
}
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

using WriteFn = void (*)(std::string&, std::string_view);
WriteFn chosen_writer() {
    for (const Escaper& e : kEscapers)
        if (e.available()) return e.write;
    return write_bytewise;
}

}  // namespace

std::span<const Escaper> escapers() { return kEscapers; }

void write_string(std::string& out, std::string_view s) {
    static const WriteFn write = chosen_writer();
    write(out, s);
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
