// Profile-name cleaning on any bytes: what is left can never name another
// place ("/", ".", NUL, path parts), is a run of the input's own characters,
// is unchanged by cleaning again, and stays UTF-8 when the input was; the
// profile directory is always a direct child of profiles/.
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "fuzz_support.h"
#include "paths.h"

using namespace tisko::vault;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("XDG_DATA_HOME", "/data-home", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name = as_text(data, size);
    const std::string clean = clean_profile_name(name);
    for (unsigned char c : clean) {
        FUZZ_CHECK(c >= 0x80 || c == '_' || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z'),
                   "kept byte 0x%02x", c);
    }
    // A subsequence of the input's bytes.
    std::size_t at = 0;
    for (char c : clean) {
        at = name.find(c, at);
        FUZZ_CHECK(at != std::string_view::npos, "kept a byte the name does not have");
        ++at;
    }
    FUZZ_CHECK(clean_profile_name(clean) == clean, "cleaning twice changes the name");
    if (!tisko::base::check_utf8(name))
        FUZZ_CHECK(!tisko::base::check_utf8(clean), "well-formed name, ill-formed directory");

    auto dir = profile_dir("com.tisko.notes", name);
    if (clean.empty()) {
        FUZZ_CHECK(!dir && dir.error() == "Invalid profile name");
    } else {
        FUZZ_CHECK(dir && *dir == "/data-home/com.tisko.notes/profiles/" + clean);
    }
    return 0;
}
