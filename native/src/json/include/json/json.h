// A small strict JSON reader and compact writer.
//
// The vault's error texts are part of its contract with the page ("invalid
// type: integer `5`, expected a string", "missing field `ver_salt` at line 1
// column 20", ...), so reading is done by a pull reader: the caller walks the
// text value by value and decides what each value must be. Nothing builds a
// tree, so a many-megabyte array costs no heap node per element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tisko::json {

// Why and where reading stopped. Lines count from 1; the column is the number
// of bytes of that line read when the fault was found (0 at the very start).
struct Error {
    std::string message;
    std::size_t line = 1;
    std::size_t column = 0;
    // The message followed by " at line L column C".
    std::string with_position() const;
};

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Number {
    enum class Type { Unsigned, Signed, Float };
    Type type = Type::Unsigned;
    std::uint64_t u = 0;  // Unsigned
    std::int64_t i = 0;  // Signed (always negative)
    double f = 0;  // Float: a fraction, an exponent, or beyond 64 bits
};

// The description of a number in "invalid type"/"invalid value" texts:
// "integer `5`", "integer `-5`", "floating point `1.5`".
std::string describe_number(const Number& n);

class Reader {
public:
    // Arrays and objects nest at most this deep ("recursion limit exceeded").
    static constexpr unsigned kMaxDepth = 128;

    explicit Reader(std::string_view text) : text_(text) {}

    bool failed() const { return failed_; }
    const Error& error() const { return error_; }

    // Records msg as the error, placed after the bytes read so far (the first
    // error wins), and answers false so callers can `return r.fail(...)`.
    bool fail(std::string msg);

    // Skips white space and tells the kind of the next value; fails with
    // "EOF while parsing a value" or "expected value".
    bool peek_kind(Kind& kind);

    bool read_null();
    bool read_bool(bool& value);
    bool read_number(Number& number);
    bool read_string(std::string& out);

    // Reads one value of any kind, checking its syntax, keeping nothing.
    bool skip_value();
    // Reads one value and describes it for a type error: "null",
    // "boolean `true`", a number as describe_number, "string \"text\"",
    // "sequence" or "map".
    bool describe_value(std::string& out);

    // Objects: begin_object reads the "{". Each next_member call reads what
    // separates members and then either the closing "}" (end = true) or the
    // next key and its ":", after which the caller reads the value.
    bool begin_object();
    bool next_member(bool& first, std::string& key, bool& end);

    // Arrays: begin_array reads the "["; each next_element reads what
    // separates elements and either the closing "]" (end = true) or stops
    // before the next element, which the caller then reads.
    bool begin_array();
    bool next_element(bool& first, bool& end);

    // After the top-level value: only white space may follow; anything else
    // fails with "trailing characters".
    bool finish();

    std::size_t offset() const { return pos_; }

private:
    bool fail_at(std::size_t consumed, std::string msg);
    void skip_ws();
    bool expect_literal(std::string_view word);
    bool read_hex4(std::uint32_t& out);
    bool scan_string(std::string* out);
    bool scan_string_fast(std::string* out);
    bool scan_string_exact(std::string* out);

    std::string_view text_;
    std::size_t pos_ = 0;
    unsigned depth_ = 0;
    bool failed_ = false;
    Error error_;
};

// Compact writing. Strings get exactly these escapes: \" \\ \b \t \n \f \r,
// \u00xx (lower-case) for the other characters below U+0020; every other
// character, "/" and non-ASCII included, is copied as its UTF-8 bytes.
void write_string(std::string& out, std::string_view utf8);
// The same for text not yet known to be well-formed UTF-8, checked on the
// way: false when it is not (out then holds the text's escaped bytes, which
// the caller discards).
bool write_checked_string(std::string& out, std::string_view text);
std::string quote(std::string_view utf8);
void write_int(std::string& out, std::int64_t value);

}  // namespace tisko::json
