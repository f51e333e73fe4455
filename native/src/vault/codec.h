// Standard padded base64, the form in which pictures cross the bridge.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tisko::vault {

std::string base64_encode(std::string_view bytes);
// Strict: canonical padding, no unused bits, nothing outside the alphabet.
Result<std::string> base64_decode(std::string_view text);

}  // namespace tisko::vault
