/*
 * These tests cover the json Reader and writer. They check syntax errors with their line and
 * column, the nesting cap, string decoding and UTF-8 checks, how numbers and each kind of value
 * are described for type errors, walking an object member by member, that the first error stays,
 * and that quote and write_int produce exact text the reader reads back. skip_all and read_str
 * wrap one Reader run and turn its result into "" or the positioned message, so table rows compare
 * plain strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

using tisko::json::Kind;
using tisko::json::Number;
using tisko::json::Reader;

namespace {

// Skips one whole value and checks nothing follows; answers "" or the
// positioned error text.
std::string skip_all(std::string_view text) {
    Reader r(text);
    // finish rejects anything after the value. The && stops at the first failure, so that
    // failure's message is the one reported.
    if (r.skip_value() && r.finish()) return "";
    return r.error().with_position();
}

std::string read_str(std::string_view text, std::string& out) {
    Reader r(text);
    if (r.read_string(out) && r.finish()) return "";
    return r.error().with_position();
}

struct SyntaxCase {
    const char* text;
    const char* error;  // "" when the text reads
};

// The column counts the bytes consumed on the current line, including the offending one. So "" is
// column 0, "   " is column 3, and a newline restarts at column 0 of the next line. "1e-400"
// underflows and reads, while "1e400" is out of range.
TEST(JsonReader, SyntaxMessagesCarryLineAndColumn) {
    const SyntaxCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1} x", "trailing characters at line 1 column 9"},
        {"{}\n\n  }", "trailing characters at line 3 column 3"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul1", "expected ident at line 1 column 4"},
        {"x", "expected value at line 1 column 1"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"{\"a\":[1,{\"b\":null}],\"c\":\"d\"}", ""},
        {" \t\r\n[true,false,null,-0,1.5e-3,\"\\u00e9\\ud83d\\ude00\"] \n", ""},
        {"1e-400", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(skip_all(c.text), c.error) << c.text;
}

TEST(JsonReader, NestingDepthIsCapped) {
    // Exactly kMaxDepth nested arrays read; one more fails. The hard-coded column 129 is the
    // position of the extra bracket, so it holds for a cap of 128.
    std::string ok(Reader::kMaxDepth, '[');
    ok += std::string(Reader::kMaxDepth, ']');
    EXPECT_EQ(skip_all(ok), "");
    std::string deep(Reader::kMaxDepth + 1, '[');
    deep += std::string(Reader::kMaxDepth + 1, ']');
    EXPECT_EQ(skip_all(deep), "recursion limit exceeded at line 1 column 129");
    // Depth counts nesting, not the number of values.
    std::string wide = "[";
    // 1001 empty arrays side by side never go past depth 2.
    for (int k = 0; k < 1000; ++k) wide += "[],";
    wide += "[]]";
    EXPECT_EQ(skip_all(wide), "");
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
    std::string out;
    // \/ decodes to '/', and the surrogate pair combines into one four-byte UTF-8 character.
    ASSERT_EQ(read_str(R"("a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\ud83d\ude00")", out), "");
    EXPECT_EQ(out, "a\"b\\c/d\b\f\n\r\tA\xc3\xa9\xf0\x9f\x98\x80");
    ASSERT_EQ(read_str("\"Ana Mar\xc3\xad"
                       "a \xe2\x82\xac\"",
                       out),
              "");
    EXPECT_EQ(out,
              "Ana Mar\xc3\xad"
              "a \xe2\x82\xac");
    // out is reused here; only the error is checked.
    EXPECT_NE(read_str("\"\xc0\xaf\"", out), "");  // overlong form
    EXPECT_NE(read_str("\"\xed\xa0\x80\"", out), "");  // encoded surrogate
}

// Values that fit an unsigned or signed 64-bit integer are described as integers, and "100.0"
// keeps its fraction. 2^64 overflows and is described as floating point with ".0" added.
TEST(JsonReader, NumbersAndTheirDescriptions) {
    struct Case {
        const char* text;
        const char* described;
    } cases[] = {
        {"5", "integer `5`"},
        {"-5", "integer `-5`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"1.5", "floating point `1.5`"},
        {"100.0", "floating point `100.0`"},
        {"18446744073709551616", "floating point `18446744073709551616.0`"},
    };
    for (const auto& c : cases) {
        Reader r(c.text);
        std::string d;
        ASSERT_TRUE(r.describe_value(d)) << c.text;
        EXPECT_EQ(d, c.described);
    }
}

TEST(JsonReader, DescribesEveryKindForTypeErrors) {
    struct Case {
        const char* text;
        const char* described;
    } cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"\"a\\\"b\\n\"", "string \"a\\\"b\\n\""},
        {"[1,[2]]", "sequence"},
        {"{\"a\":{}}", "map"},
    };
    // describe_value consumes the whole value, containers included, so finish succeeds afterwards.
    for (const auto& c : cases) {
        Reader r(c.text);
        std::string d;
        ASSERT_TRUE(r.describe_value(d)) << c.text;
        EXPECT_EQ(d, c.described);
        EXPECT_TRUE(r.finish());
    }
}

// The same first and end variables go to every next_member call. After a key, the caller reads or
// skips the value itself before asking for the next member, and end turns true at the closing
// brace.
TEST(JsonReader, WalksObjectsMemberByMember) {
    Reader r(" { \"a\" : 1 , \"b\" : [ ] } ");
    ASSERT_TRUE(r.begin_object());
    bool first = true, end = false;
    std::string key;
    ASSERT_TRUE(r.next_member(first, key, end));
    EXPECT_FALSE(end);
    EXPECT_EQ(key, "a");
    Number n;
    ASSERT_TRUE(r.read_number(n));
    EXPECT_EQ(n.u, 1u);
    ASSERT_TRUE(r.next_member(first, key, end));
    EXPECT_EQ(key, "b");
    Kind k;
    ASSERT_TRUE(r.peek_kind(k));
    EXPECT_EQ(k, Kind::Array);
    ASSERT_TRUE(r.skip_value());
    ASSERT_TRUE(r.next_member(first, key, end));
    EXPECT_TRUE(end);
    EXPECT_TRUE(r.finish());
}

TEST(JsonReader, FirstErrorStays) {
    Reader r("[x");
    EXPECT_FALSE(r.skip_value());
    // fail answers false and leaves the error already recorded in place.
    EXPECT_FALSE(r.fail("later"));
    EXPECT_EQ(r.error().message, "expected value");
}

TEST(JsonWriter, EscapesExactlyTheRequiredCharacters) {
    std::string all;
    for (int c = 0; c < 0x20; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(tisko::json::quote(all),
              "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
              "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c"
              "\\u001d\\u001e\\u001f\"");
    EXPECT_EQ(tisko::json::quote("q\"b\\s/\x7f\xc3\xa9"), "\"q\\\"b\\\\s/\x7f\xc3\xa9\"");
    // What the writer writes, the reader reads back unchanged.
    std::string text = all +
                       "\"\\/ Ana Mar\xc3\xad"
                       "a \xf0\x9f\x98\x80";
    std::string back;
    ASSERT_EQ(read_str(tisko::json::quote(text), back), "");
    EXPECT_EQ(back, text);
}

TEST(JsonWriter, Integers) {
    std::string out;
    // INT64_MIN is spelled as a subtraction because the literal 9223372036854775808 does not fit
    // in long long.
    tisko::json::write_int(out, -9223372036854775807LL - 1);
    out += ",";
    tisko::json::write_int(out, 0);
    EXPECT_EQ(out, "-9223372036854775808,0");
}

}  // namespace
