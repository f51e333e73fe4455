/*
 * Builds the vault's directory paths: base_dir joins the data home with the app identifier, and
 * profile_dir adds "profiles" and the profile name after clean_profile_name has reduced it to
 * letters, digits, "_" and "-" of any script. profile_dir fails if base_dir fails or if nothing of
 * the name is left.
 */
#include "paths.h"

#include <unicode/uchar.h>

#include "base/dirs.h"
#include "base/utf8.h"

namespace tisko::vault {

namespace {

bool keep(UChar32 cp) {
    // ASCII is decided here alone, so ASCII punctuation such as '.', '/' or a space is dropped;
    // "../my notes" becomes "mynotes".
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_' ||
               cp == '-';
    }
    // Outside ASCII, letters of any script and digits or numerals of any kind are kept; "é" stays.
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    int8_t type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

Result<std::string> base_dir(std::string_view app_identifier) {
    auto data_home = base::data_home();
    if (!data_home) return Fail{"unknown path"};
    return base::join_path(*data_home, app_identifier);
}

std::string clean_profile_name(std::string_view name) {
    std::string out;
    // The names come from JSON strings, so they are well-formed; a stray
    // byte is simply dropped.
    for (std::size_t i = 0; i < name.size();) {
        const base::Utf8Unit u = base::next_utf8(name, i);
        // The unit's own bytes are copied rather than re-encoded; an invalid unit adds nothing,
        // and i moves past it by its length either way.
        if (u.valid && keep(static_cast<UChar32>(u.code_point))) out.append(name.substr(i, u.length));
        i += u.length;
    }
    return out;
}

Result<std::string> profile_dir(std::string_view app_identifier, std::string_view name) {
    auto root = base_dir(app_identifier);
    if (!root) return root;
    std::string clean = clean_profile_name(name);
    // A name such as "..." or "" cleans to nothing and is refused, so a profile never resolves to
    // the profiles directory itself.
    if (clean.empty()) return Fail{"Invalid profile name"};
    return base::join_path(base::join_path(*root, "profiles"), clean);
}

}  // namespace tisko::vault
