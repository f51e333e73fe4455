/*
 * Implements the pull Reader. Each read first skips white space and looks at one byte to learn the
 * value's kind, then consumes exactly that value and leaves pos_ just after it. Every fault goes
 * through fail_at, which keeps only the first one, turns the bytes consumed into a line and
 * column, and sets failed_ so that each later read answers false at once. Strings are read first
 * by a block scanner that only says yes or no; when it refuses, an exact character-by-character
 * pass finds and names the fault. depth_ counts the arrays and objects left open across the
 * begin_* and next_* calls.
 */
#include "json/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/hex.h"
#include "base/utf8.h"
#include "simd.h"

namespace tisko::json {

namespace {

// Only these four bytes count as JSON white space; form feed and vertical tab do not.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Writes cp as one to four UTF-8 bytes and returns the place after them; for example, 0xE9 becomes
// C3 A9. The escape readers pass only values up to 0x10FFFF and never a lone surrogate.
char* put_utf8(char* o, std::uint32_t cp) {
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    // Four bytes hold the longest form put_utf8 writes.
    char bytes[4];
    out.append(bytes, put_utf8(bytes, cp));
}

// A Rust-like debug rendering of a text, as type errors show found strings.
void append_debug_string(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += "\\u{";
                    if (static_cast<unsigned char>(c) >= 0x10) out.push_back(base::kHexDigits[(c >> 4) & 0xF]);
                    out.push_back(base::kHexDigits[c & 0xF]);
                    out.push_back('}');
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace

std::string Error::with_position() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string describe_number(const Number& n) {
    switch (n.type) {
        case Number::Type::Unsigned: return "integer `" + std::to_string(n.u) + "`";
        // A Signed number is always negative, so i carries the minus sign.
        case Number::Type::Signed: return "integer `" + std::to_string(n.i) + "`";
        case Number::Type::Float: {
            char buf[64];
            // to_chars writes the shortest text that reads back to the same double. ".0" is added
            // only when it has no point, no exponent and no "n" (from inf or nan), so 100 shows as
            // "100.0".
            auto res = std::to_chars(buf, buf + sizeof buf, n.f);
            std::string s(buf, res.ptr);
            if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
            return "floating point `" + s + "`";
        }
    }
    // Never reached, since the switch returns for each Type.
    return {};
}

bool Reader::fail_at(std::size_t consumed, std::string msg) {
    // Only the first fault is kept; later ones answer false and change nothing.
    if (failed_) return false;
    failed_ = true;
    // Callers often pass pos_ + 1 to count the offending byte, which can run one past the end at
    // the end of the text.
    if (consumed > text_.size()) consumed = text_.size();
    error_.message = std::move(msg);
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < consumed; ++k) {
        if (text_[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    error_.line = line;
    error_.column = consumed - line_start;
    return false;
}

bool Reader::fail(std::string msg) { return fail_at(pos_, std::move(msg)); }

void Reader::skip_ws() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

bool Reader::peek_kind(Kind& kind) {
    if (failed_) return false;
    skip_ws();
    // Reached for empty text, or when only white space is left.
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    switch (text_[pos_]) {
        case 'n': kind = Kind::Null; return true;
        case 't':
        case 'f': kind = Kind::Bool; return true;
        case '"': kind = Kind::String; return true;
        case '[': kind = Kind::Array; return true;
        case '{': kind = Kind::Object; return true;
        default:
            if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) {
                kind = Kind::Number;
                return true;
            }
            // The bad byte counts as read, so "x" at the very start gives column 1.
            return fail_at(pos_ + 1, "expected value");
    }
}

bool Reader::expect_literal(std::string_view word) {
    for (char c : word) {
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        // For "nulx" the fault is "expected ident" at column 4; for "nul" it is "EOF while parsing
        // a value".
        if (text_[pos_] != c) return fail_at(pos_ + 1, "expected ident");
        ++pos_;
    }
    return true;
}

bool Reader::read_null() {
    Kind k;
    if (!peek_kind(k)) return false;
    // Only reached when the caller asked for null and the next value is some other kind.
    if (k != Kind::Null) return fail_at(pos_ + 1, "expected value");
    return expect_literal("null");
}

bool Reader::read_bool(bool& value) {
    Kind k;
    if (!peek_kind(k)) return false;
    if (k != Kind::Bool) return fail_at(pos_ + 1, "expected value");
    // peek_kind has already checked that this byte is 't' or 'f'.
    if (text_[pos_] == 't') {
        value = true;
        return expect_literal("true");
    }
    value = false;
    return expect_literal("false");
}

bool Reader::read_number(Number& number) {
    Kind k;
    if (!peek_kind(k)) return false;
    if (k != Kind::Number) return fail_at(pos_ + 1, "expected value");
    // The grammar is strict: an optional minus, then one or more digits with no leading zero, then
    // an optional fraction and an optional exponent, each of which needs at least one digit.
    const std::size_t start = pos_;
    bool negative = false;
    if (text_[pos_] == '-') {
        negative = true;
        ++pos_;
        // A lone "-" at the end of the text.
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    }
    auto digit = [&](std::size_t p) { return p < text_.size() && text_[p] >= '0' && text_[p] <= '9'; };
    if (!digit(pos_)) return fail_at(pos_ + 1, "invalid number");
    if (text_[pos_] == '0') {
        ++pos_;
        // "0" and "-0" are accepted, but "01" fails, with the column counting the "1".
        if (digit(pos_)) return fail_at(pos_ + 1, "invalid number");
    } else {
        while (digit(pos_)) ++pos_;
    }
    bool is_float = false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        is_float = true;
        ++pos_;
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        if (!digit(pos_)) return fail_at(pos_ + 1, "invalid number");
        while (digit(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        is_float = true;
        ++pos_;
        // The exponent's sign is optional, so "1e5", "1e+5" and "1e-5" all read.
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        if (!digit(pos_)) return fail_at(pos_ + 1, "invalid number");
        while (digit(pos_)) ++pos_;
    }
    // The literal spans from its minus sign, if any, to the byte after its last digit.
    const char* b = text_.data() + start;
    const char* e = text_.data() + pos_;
    if (!is_float) {
        if (!negative) {
            std::uint64_t u;
            // A value beyond 64 bits, such as 18446744073709551616, fails this parse and is read
            // as a double below.
            auto res = std::from_chars(b, e, u);
            if (res.ec == std::errc() && res.ptr == e) {
                number = Number{Number::Type::Unsigned, u, 0, 0};
                return true;
            }
        } else {
            std::int64_t i;
            auto res = std::from_chars(b, e, i);
            if (res.ec == std::errc() && res.ptr == e) {
                // "-0" reads as unsigned zero, which keeps every Signed value negative.
                if (i == 0) {
                    number = Number{Number::Type::Unsigned, 0, 0, 0};
                } else {
                    number = Number{Number::Type::Signed, 0, i, 0};
                }
                return true;
            }
        }
        // Beyond 64 bits: read as a floating-point value.
    }
    double f = 0;
    auto res = std::from_chars(b, e, f);
    // An out-of-range result counts as too small when the exponent is negative or the literal
    // starts with 0. So "1e-400" reads as 0.0, while "1e400" fails with the column just after the
    // literal.
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to tell from zero reads as zero; too large is refused.
        std::string_view lit(b, static_cast<std::size_t>(e - b));
        std::size_t ex = lit.find_first_of("eE");
        bool tiny = (ex != std::string_view::npos && ex + 1 < lit.size() && lit[ex + 1] == '-') ||
                    lit.starts_with("0") || lit.starts_with("-0");
        if (!tiny) return fail_at(pos_, "number out of range");
        f = 0;
    } else if (res.ec != std::errc() || res.ptr != e || std::isinf(f)) {
        return fail_at(pos_, "number out of range");
    }
    number = Number{Number::Type::Float, 0, 0, f};
    return true;
}

bool Reader::read_hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        int v = base::hex_digit_value(text_[pos_]);
        // pos_ moves past a bad digit before the fault is recorded, so the column counts that
        // digit.
        ++pos_;
        if (v < 0) return fail("invalid escape");
        out = out * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
}

bool Reader::read_string(std::string& out) { return scan_string(&out); }

// Reads a string into *out, or only checks it when out is null; either way
// the same faults at the same places.
bool Reader::scan_string(std::string* out) {
    Kind k;
    if (!peek_kind(k)) return false;
    if (k != Kind::String) return fail_at(pos_ + 1, "expected value");
    const std::size_t start = pos_;
    // A well-formed string costs one pass; the slower pass runs only for a string the fast pass
    // refused.
    if (scan_string_fast(out)) return true;
    // Something in it is wrong: it is read again character by character,
    // which stops at the first fault and tells which it is and where.
    pos_ = start;
    return scan_string_exact(out);
}

namespace {

// The value of four hex digits at text[at], or -1.
int hex4_at(std::string_view text, std::size_t at) {
    // Keeps the four digits inside the text, so an escape cut short at the end of the text reads
    // as invalid.
    if (at + 4 > text.size()) return -1;
    int v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const int d = base::hex_digit_value(text[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// What each two-character escape \c stands for, by c; 0 for the others.
constexpr std::array<char, 256> unescapes() {
    // Zero marks "not a two-character escape"; none of the listed escapes decodes to zero, and 'u'
    // is handled on its own.
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    t['b'] = '\b';
    t['f'] = '\f';
    t['n'] = '\n';
    t['r'] = '\r';
    t['t'] = '\t';
    return t;
}
constexpr auto kUnescape = unescapes();

// The place after the \u escape at text[p] (and the low half of a
// surrogate pair after it) and its code point; npos for one that is not
// valid.
std::size_t read_unicode_escape(std::string_view text, std::size_t p, std::uint32_t& code_point) {
    constexpr std::size_t npos = std::string_view::npos;
    // p is at the backslash, so the four hex digits start at p + 2.
    int cp = hex4_at(text, p + 2);
    // A low surrogate with no high one before it is refused.
    if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return npos;
    p += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (p + 2 > text.size() || text[p] != '\\' || text[p + 1] != 'u') return npos;
        const int lo = hex4_at(text, p + 2);
        if (lo < 0xDC00 || lo > 0xDFFF) return npos;
        p += 6;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    }
    code_point = static_cast<std::uint32_t>(cp);
    return p;
}

// The room the block loop keeps free at the output place: a block stored
// whole, or the longest decoded escape.
constexpr std::size_t kSlack = 32;

// A well-formed string at text[pos] (its opening quote), read in one pass
// of big steps: runs of bytes up to the next quote, backslash or control
// character go whole, a block at a time, non-ASCII ones included, and the
// string's raw text is checked as UTF-8 once at its end; decoded into *out
// when Store. Answers false, having recorded no fault, at anything wrong;
// pos and *out are then undefined. Splitting the raw text at ASCII bytes
// never cuts a well-formed character, so checking the raw text whole finds
// the same faults as checking each character on its own.
//
// The output is grown as it fills, from a first size that fits a short
// string, rather than sized for the rest of the text: a short argument
// before a note of many megabytes must not cost the note's size. Blocks are
// stored whole and the output place moves on past their plain part; it is
// kept in a local pointer, which the stores cannot change.
template <bool Store>
bool scan_fast(std::string_view text, std::size_t& pos, std::string* out) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // The first byte after the opening quote.
    const std::size_t content = pos + 1;
    std::size_t p = content;
    unsigned high = 0;  // not 0 once a byte of 0x80 or above was scanned
    char* o = nullptr;
    char* o_end = nullptr;
    // When less than need bytes are free, the buffer grows to at least double its size. o and
    // o_end are recomputed because resize may move the buffer. For example, with 4000 of 4128
    // bytes used and need 32, it grows to 8256.
    auto room = [&](std::size_t need) {
        if constexpr (Store) {
            if (static_cast<std::size_t>(o_end - o) >= need) return;
            const std::size_t used = static_cast<std::size_t>(o - out->data());
            out->resize(std::max(out->size() * 2, used + need));
            o = out->data() + used;
            o_end = out->data() + out->size();
        }
    };
    if constexpr (Store) {
        // The first size is the rest of the text, capped at 4096, plus kSlack; with 100 bytes left
        // that is 132.
        out->resize(std::min<std::size_t>(n - content, 4096) + kSlack);
        o = out->data();
        o_end = o + out->size();
    }
    for (;;) {
#if defined(__SSE2__)
        // A block is loaded only when all 16 of its bytes lie inside the text.
        while (p + 16 <= n) {
            room(kSlack);
            const __m128i v = load16(data + p);
            // All 16 bytes are stored even when the run stops inside the block; kSlack keeps room
            // for them. o advances only past the plain part, so later writes cover the rest.
            if constexpr (Store) _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            high |= mask_of(v);
            const unsigned stop = mask_of(_mm_or_si128(controls(v), quotes(v)));
            if (stop) {
                // The lowest flagged bit is the index, within the block, of the first byte that
                // ends the plain run.
                const auto k = static_cast<std::size_t>(__builtin_ctz(stop));
                p += k;
                if constexpr (Store) o += k;
                break;
            }
            p += 16;
            if constexpr (Store) o += 16;
        }
#endif
        // Handles the last bytes that are too few for a block, and otherwise stops at once on the
        // byte the block loop stopped at.
        while (p < n && data[p] >= 0x20 && data[p] != '"' && data[p] != '\\') {
            high |= data[p] & 0x80;
            if constexpr (Store) {
                room(kSlack);
                *o++ = static_cast<char>(data[p]);
            }
            ++p;
        }
        // The end of the text with no closing quote, or a raw control byte, is refused; the exact
        // pass then names which.
        if (p >= n || data[p] < 0x20) return false;
        if (data[p] == '"') break;
        // A backslash escape.
        room(kSlack);
        // room was made before this check because a decoded escape writes up to four bytes.
        if (p + 1 >= n) return false;
        if (const char plain = kUnescape[data[p + 1]]) {
            if constexpr (Store) *o++ = plain;
            p += 2;
            continue;
        }
        if (data[p + 1] != 'u') return false;
        std::uint32_t cp;
        // Moves p past the escape: 6 characters, or 12 for a surrogate pair.
        p = read_unicode_escape(text, p, cp);
        if (p == std::string_view::npos) return false;
        if constexpr (Store) o = put_utf8(o, cp);
    }
    // The raw text is checked as UTF-8 only when a byte of 0x80 or above was seen, so all-ASCII
    // strings skip the check.
    if (high != 0 && !base::is_utf8(text.substr(content, p - content))) return false;
    // Trims the output to the bytes actually decoded, dropping the slack.
    if constexpr (Store) out->resize(static_cast<std::size_t>(o - out->data()));
    // Leaves pos just after the closing quote.
    pos = p + 1;
    return true;
}

}  // namespace

bool Reader::scan_string_fast(std::string* out) {
    // A null out picks the instance that never stores, so out is never touched.
    return out ? scan_fast<true>(text_, pos_, out) : scan_fast<false>(text_, pos_, nullptr);
}

// The same, a character at a time, recording the first fault.
bool Reader::scan_string_exact(std::string* out) {
    ++pos_;  // the opening quote
    if (out) out->clear();
    auto put = [out](char c) {
        if (out) out->push_back(c);
    };
    const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    for (;;) {
        // Copy the run of plain ASCII characters in one go.
        std::size_t run = pos_;
#if defined(__SSE2__)
        while (run + 16 <= n) {
            const __m128i v = load16(data + run);
            // mask_of(v) also flags bytes of 0x80 and above, so non-ASCII text ends the run and is
            // checked one character at a time below.
            const unsigned mask = mask_of(_mm_or_si128(controls(v), quotes(v))) | mask_of(v);
            if (mask) {
                run += static_cast<std::size_t>(__builtin_ctz(mask));
                break;
            }
            run += 16;
        }
#endif
        while (run < n && data[run] >= 0x20 && data[run] < 0x80 && data[run] != '"' && data[run] != '\\') ++run;
        // Copies the run of plain ASCII found above in one append.
        if (out) out->append(text_.data() + pos_, run - pos_);
        pos_ = run;
        // The text ended before the closing quote.
        if (pos_ >= n) return fail("EOF while parsing a string");
        unsigned char c = data[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        // A raw byte below 0x20 is refused, with the column counting that byte.
        if (c < 0x20) return fail_at(pos_ + 1, "control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            const base::Utf8Unit u = base::next_utf8(text_, pos_);
            // Each non-ASCII character is checked as a whole UTF-8 sequence; a bad one fails with
            // the column after its first byte.
            if (!u.valid) return fail_at(pos_ + 1, "invalid unicode code point");
            if (out) out->append(text_.data() + pos_, u.length);
            pos_ += u.length;
            continue;
        }
        // A backslash escape.
        ++pos_;
        if (pos_ >= n) return fail("EOF while parsing a string");
        // The byte after the backslash picks the escape; for "\x", "invalid escape" is reported
        // just after the "x".
        char e = text_[pos_++];
        switch (e) {
            case '"': put('"'); break;
            case '\\': put('\\'); break;
            case '/': put('/'); break;
            case 'b': put('\b'); break;
            case 'f': put('\f'); break;
            case 'n': put('\n'); break;
            case 'r': put('\r'); break;
            case 't': put('\t'); break;
            case 'u': {
                std::uint32_t cp;
                if (!read_hex4(cp)) return false;
                // Surrogate faults are placed after the hex digits that were read.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pos_ >= n) return fail("EOF while parsing a string");
                    if (text_[pos_] != '\\') return fail("lone leading surrogate in hex escape");
                    if (pos_ + 1 >= n) return fail("EOF while parsing a string");
                    if (text_[pos_ + 1] != 'u') return fail("lone leading surrogate in hex escape");
                    pos_ += 2;
                    std::uint32_t lo;
                    if (!read_hex4(lo)) return false;
                    if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                if (out) append_utf8(*out, cp);
                break;
            }
            default: return fail("invalid escape");
        }
    }
}

bool Reader::begin_object() {
    Kind k;
    if (!peek_kind(k)) return false;
    if (k != Kind::Object) return fail_at(pos_ + 1, "expected value");
    // The nesting limit: the 129th opener still open fails with "recursion limit exceeded".
    if (++depth_ > kMaxDepth) return fail_at(pos_ + 1, "recursion limit exceeded");
    ++pos_;
    return true;
}

bool Reader::next_member(bool& first, std::string& key, bool& end) {
    if (failed_) return false;
    end = false;
    skip_ws();
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    char c = text_[pos_];
    if (c == '}') {
        ++pos_;
        // Each closing "}" undoes the depth added by begin_object.
        --depth_;
        end = true;
        return true;
    }
    if (!first) {
        // After the first member, a comma must come first; {"a":1,} fails with "trailing comma".
        if (c != ',') return fail_at(pos_ + 1, "expected `,` or `}`");
        ++pos_;
        skip_ws();
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        c = text_[pos_];
        if (c == '}') return fail_at(pos_ + 1, "trailing comma");
    }
    first = false;
    // A bare key such as {a:1} fails here.
    if (c != '"') return fail_at(pos_ + 1, "key must be a string");
    // Keys go through the full string reader, so escapes in keys are decoded.
    if (!read_string(key)) return false;
    skip_ws();
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    if (text_[pos_] != ':') return fail_at(pos_ + 1, "expected `:`");
    ++pos_;
    return true;
}

bool Reader::begin_array() {
    Kind k;
    if (!peek_kind(k)) return false;
    if (k != Kind::Array) return fail_at(pos_ + 1, "expected value");
    if (++depth_ > kMaxDepth) return fail_at(pos_ + 1, "recursion limit exceeded");
    ++pos_;
    return true;
}

bool Reader::next_element(bool& first, bool& end) {
    if (failed_) return false;
    end = false;
    skip_ws();
    if (pos_ >= text_.size()) return fail("EOF while parsing a list");
    char c = text_[pos_];
    if (c == ']') {
        ++pos_;
        --depth_;
        end = true;
        return true;
    }
    if (!first) {
        if (c != ',') return fail_at(pos_ + 1, "expected `,` or `]`");
        ++pos_;
        skip_ws();
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        // [1,] fails with "trailing comma"; the column counts the "]".
        if (text_[pos_] == ']') return fail_at(pos_ + 1, "trailing comma");
    }
    first = false;
    return true;
}

// Recursion follows the nesting, and begin_array and begin_object keep it within kMaxDepth levels.
bool Reader::skip_value() {
    Kind k;
    if (!peek_kind(k)) return false;
    switch (k) {
        case Kind::Null: return read_null();
        case Kind::Bool: {
            bool b;
            return read_bool(b);
        }
        case Kind::Number: {
            Number num;
            return read_number(num);
        }
        case Kind::String: return scan_string(nullptr);
        case Kind::Array: {
            if (!begin_array()) return false;
            bool first = true, end = false;
            for (;;) {
                if (!next_element(first, end)) return false;
                if (end) return true;
                if (!skip_value()) return false;
            }
        }
        case Kind::Object: {
            if (!begin_object()) return false;
            bool first = true, end = false;
            std::string key;
            for (;;) {
                if (!next_member(first, key, end)) return false;
                if (end) return true;
                if (!skip_value()) return false;
            }
        }
    }
    return false;
}

// The value is consumed while it is described. A string is shown in debug form, so the text a"b
// appears as string "a\"b".
bool Reader::describe_value(std::string& out) {
    Kind k;
    if (!peek_kind(k)) return false;
    switch (k) {
        case Kind::Null: out = "null"; return read_null();
        case Kind::Bool: {
            bool b;
            if (!read_bool(b)) return false;
            out = b ? "boolean `true`" : "boolean `false`";
            return true;
        }
        case Kind::Number: {
            Number num;
            if (!read_number(num)) return false;
            out = describe_number(num);
            return true;
        }
        case Kind::String: {
            std::string s;
            if (!read_string(s)) return false;
            out = "string ";
            append_debug_string(out, s);
            return true;
        }
        // The contents of arrays and objects are not described, but they are still read to their
        // end, so the reader stops after the value.
        case Kind::Array: out = "sequence"; return skip_value();
        case Kind::Object: out = "map"; return skip_value();
    }
    return false;
}

bool Reader::finish() {
    if (failed_) return false;
    skip_ws();
    // White space may follow the top-level value; for "{} x" the fault is "trailing characters" at
    // column 4.
    if (pos_ < text_.size()) return fail_at(pos_ + 1, "trailing characters");
    return true;
}

}  // namespace tisko::json
