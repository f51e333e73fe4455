// Hexadecimal digits: the key record's hex, JSON's \u escapes and URLs'
// percent escapes all read them here.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tisko::base {

// The lower-case digits, as every text this program writes uses them.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// 0-15 for a digit of either case, -1 for anything else.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex_encode(std::string_view bytes);
// "Invalid hex length", or "invalid digit found in string".
Result<std::string> hex_decode(std::string_view text);

}  // namespace tisko::base
