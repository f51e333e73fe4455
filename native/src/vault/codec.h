// Byte-text codecs the stored formats and the bridge need: UTF-8 checking,
// hex for the key record, standard padded base64 for pictures.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace tisko::vault {

// nullopt when bytes are well-formed UTF-8 (RFC 3629); otherwise
// "invalid utf-8 sequence of N bytes from index I" or
// "incomplete utf-8 byte sequence from index I".
Status check_utf8(std::string_view bytes);

std::string hex_encode(std::string_view bytes);
// "Invalid hex length", or "invalid digit found in string".
Result<std::string> hex_decode(std::string_view text);

std::string base64_encode(std::string_view bytes);
// Strict: canonical padding, no unused bits, nothing outside the alphabet.
Result<std::string> base64_decode(std::string_view text);

}  // namespace tisko::vault
