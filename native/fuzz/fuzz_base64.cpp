// The strict base64 decoder: what it accepts is exactly the canonical
// encoding of what it answers, and every encoding decodes back to its bytes.
#include <cstdint>
#include <string>

#include "codec.h"
#include "fuzz_support.h"

using namespace tisko::vault;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    auto decoded = base64_decode(text);
    if (decoded) {
        FUZZ_CHECK(decoded->size() == size / 4 * 3 - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
        FUZZ_CHECK(base64_encode(*decoded) == text, "accepted a text that is not canonical");
    } else {
        FUZZ_CHECK(!decoded.error().empty());
    }
    // Any bytes: encoded, then decoded, give the bytes back.
    const std::string encoded = base64_encode(text);
    FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    auto back = base64_decode(encoded);
    FUZZ_CHECK(back && *back == text, "%s", back ? "differs" : back.error().c_str());
    return 0;
}
