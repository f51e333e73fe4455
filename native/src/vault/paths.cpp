#include "paths.h"

#include <pwd.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "fs.h"

namespace tisko::vault {

namespace {

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return {};
}

bool keep(UChar32 cp) {
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_' ||
               cp == '-';
    }
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    int8_t type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

Result<std::string> base_dir(std::string_view app_identifier) {
    std::string data_home;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        data_home = xdg;
    } else {
        std::string home = home_dir();
        if (home.empty()) return Fail{"unknown path"};
        data_home = fs::join(home, ".local/share");
    }
    return fs::join(data_home, app_identifier);
}

std::string clean_profile_name(std::string_view name) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    std::size_t i = 0;
    while (i < n) {
        // Decode one UTF-8 character; the names come from JSON strings, so
        // they are well-formed, but a stray byte is simply dropped.
        unsigned char b = s[i];
        std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (i + len > n) len = 1;
        UChar32 cp;
        if (len == 1) {
            cp = b < 0x80 ? b : -1;
        } else {
            cp = b & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) {
                    cp = -1;
                    break;
                }
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            if (cp < 0) len = 1;
        }
        if (cp >= 0 && keep(cp)) out.append(name.substr(i, len));
        i += len;
    }
    return out;
}

Result<std::string> profile_dir(std::string_view app_identifier, std::string_view name) {
    auto base = base_dir(app_identifier);
    if (!base) return base;
    std::string clean = clean_profile_name(name);
    if (clean.empty()) return Fail{"Invalid profile name"};
    return fs::join(fs::join(*base, "profiles"), clean);
}

}  // namespace tisko::vault
