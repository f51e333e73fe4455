/*
 * Reads and writes the key record and the profile record with a streaming json::Reader, checking
 * each value's kind before reading it. A failure is kept inside the reader as text, and the parse
 * functions return that text with its position. new_key_record makes fresh salts, derives the key
 * from the password and the master salt, and stores the verification text encrypted under that
 * key; check_key_record decrypts that blob to test a given key. Serializing writes the fields in a
 * fixed order, and parsing skips unknown members.
 */
#include "base/hex.h"
#include "records.h"

#include "json/json.h"

#include "codec.h"

namespace tisko::vault {

namespace {

// Gives "invalid type: <found>, expected <expected>", with found taken from the value at the
// reader's place; if that value cannot be described, that failure stands instead.
bool type_error(json::Reader& r, const char* expected) {
    std::string found;
    if (!r.describe_value(found)) return false;
    return r.fail("invalid type: " + found + ", expected " + expected);
}

bool read_text(json::Reader& r, std::string& out) {
    json::Kind k;
    if (!r.peek_kind(k)) return false;
    if (k != json::Kind::String) return type_error(r, "a string");
    return r.read_string(out);
}

// JSON null leaves out empty; any other kind must be a string, or the type error from read_text
// follows.
bool read_optional_text(json::Reader& r, std::optional<std::string>& out) {
    json::Kind k;
    if (!r.peek_kind(k)) return false;
    if (k == json::Kind::Null) {
        out.reset();
        return r.read_null();
    }
    std::string s;
    if (!read_text(r, s)) return false;
    out = std::move(s);
    return true;
}

// Accepts any JSON integer that fits in int64 and null for no value; strings, booleans and the
// like are refused as "expected i64".
bool read_optional_int(json::Reader& r, std::optional<std::int64_t>& out) {
    json::Kind k;
    if (!r.peek_kind(k)) return false;
    if (k == json::Kind::Null) {
        out.reset();
        return r.read_null();
    }
    if (k != json::Kind::Number) return type_error(r, "i64");
    json::Number n;
    if (!r.read_number(n)) return false;
    switch (n.type) {
        case json::Number::Type::Unsigned:
            // Unsigned values above INT64_MAX are an invalid value; for example,
            // 9223372036854775808 is refused, not wrapped to a negative number.
            if (n.u > static_cast<std::uint64_t>(INT64_MAX))
                return r.fail("invalid value: " + json::describe_number(n) + ", expected i64");
            out = static_cast<std::int64_t>(n.u);
            return true;
        case json::Number::Type::Signed: out = n.i; return true;
        // Any float is an invalid type here, even though it is a number.
        case json::Number::Type::Float: return r.fail("invalid type: " + json::describe_number(n) + ", expected i64");
    }
    // Reached only for a number type outside the three handled cases.
    return false;
}

// Gives texts such as "missing field `username`" or "duplicate field `theme`".
bool field_error(json::Reader& r, const char* what, std::string_view field) {
    return r.fail(std::string(what) + " field `" + std::string(field) + "`");
}

}  // namespace

// The key order is fixed and the object has no white space, so the same config always gives the
// same text.
std::string serialize_keys_config(const KeysConfig& c) {
    std::string out = "{\"master_salt\":";
    json::write_string(out, c.master_salt);
    out += ",\"ver_salt\":";
    json::write_string(out, c.ver_salt);
    out += ",\"ver_ciphertext\":";
    json::write_string(out, c.ver_ciphertext);
    out += "}";
    return out;
}

Result<KeysConfig> parse_keys_config(std::string_view text) {
    json::Reader r(text);
    KeysConfig c;
    auto read = [&]() -> bool {
        json::Kind k;
        if (!r.peek_kind(k)) return false;
        if (k != json::Kind::Object) return type_error(r, "struct KeysConfig");
        if (!r.begin_object()) return false;
        // Index k2 links have, slots and names: slot 0 is master_salt, 1 is ver_salt and 2 is
        // ver_ciphertext.
        bool have[3] = {false, false, false};
        std::string* slots[3] = {&c.master_salt, &c.ver_salt, &c.ver_ciphertext};
        static constexpr std::string_view names[3] = {"master_salt", "ver_salt", "ver_ciphertext"};
        bool first = true, end = false;
        std::string key;
        for (;;) {
            if (!r.next_member(first, key, end)) return false;
            if (end) break;
            int slot = -1;
            // Keys must match exactly and are case-sensitive; "Master_salt" counts as unknown.
            for (int k2 = 0; k2 < 3; ++k2)
                if (key == names[k2]) slot = k2;
            // Unknown members are skipped unread, so extra fields in keys.json are allowed.
            if (slot < 0) {
                if (!r.skip_value()) return false;
                continue;
            }
            // A repeated known key fails even when both values are the same.
            if (have[slot]) return field_error(r, "duplicate", names[slot]);
            if (!read_text(r, *slots[slot])) return false;
            have[slot] = true;
        }
        // Checked after the object closes, in field order: an object with only ver_salt reports
        // "missing field `master_salt`".
        for (int k2 = 0; k2 < 3; ++k2)
            if (!have[k2]) return field_error(r, "missing", names[k2]);
        return r.finish();
    };
    // The lambda stops at the first failure, so the error is the first problem met while reading.
    if (!read()) return Fail{r.error().with_position()};
    return c;
}

Result<NewKeyRecord> new_key_record(std::string_view password) {
    // Both salts are 16 raw bytes. If either random fill fails, the result is the cipher failure
    // text.
    std::string master_salt(16, '\0'), ver_salt(16, '\0');
    if (!random_bytes(reinterpret_cast<std::uint8_t*>(master_salt.data()), 16) ||
        !random_bytes(reinterpret_cast<std::uint8_t*>(ver_salt.data()), 16))
        return Fail{std::string(kCipherFailure)};
    NewKeyRecord rec;
    // Only the master salt goes into the key; ver_salt is generated and stored but not used here.
    rec.key.bytes = derive_key(password, master_salt);
    auto blob = encrypt_blob(kVerificationText, rec.key.bytes);
    if (!blob) return Fail{blob.error()};
    // Hex doubles the length, so each 16-byte salt is stored as 32 lowercase digits.
    rec.config.master_salt = base::hex_encode(master_salt);
    rec.config.ver_salt = base::hex_encode(ver_salt);
    rec.config.ver_ciphertext = base::hex_encode(*blob);
    return rec;
}

Status check_key_record(const KeysConfig& config, const KeyBytes& key) {
    // A damaged hex field returns the hex codec's own text, such as "Invalid hex length".
    auto blob = base::hex_decode(config.ver_ciphertext);
    if (!blob) return blob.error();
    auto plain = decrypt_blob(*blob, key);
    if (!plain) return plain.error();
    // A blob that decrypts but gives other text is reported with kCipherFailure, the same text as
    // a wrong key.
    if (*plain != kVerificationText) return std::string(kCipherFailure);
    return std::nullopt;
}

// All five fields are always written, with absent optionals as null; username comes first because
// it has no leading comma.
std::string serialize_profile_info(const ProfileInfo& info) {
    std::string out = "{\"username\":";
    json::write_string(out, info.username);
    auto text = [&](const char* key, const std::optional<std::string>& v) {
        out += key;
        if (v) json::write_string(out, *v);
        else out += "null";
    };
    auto number = [&](const char* key, const std::optional<std::int64_t>& v) {
        out += key;
        if (v) json::write_int(out, *v);
        else out += "null";
    };
    text(",\"avatar\":", info.avatar);
    text(",\"theme\":", info.theme);
    number(",\"trash_retention\":", info.trash_retention);
    number(",\"auto_lock_time\":", info.auto_lock_time);
    out += "}";
    return out;
}

bool read_profile_info(json::Reader& r, bool strict, ProfileInfo& out) {
    json::Kind k;
    if (!r.peek_kind(k)) return false;
    if (k != json::Kind::Object) return type_error(r, "struct ProfileInfo");
    if (!r.begin_object()) return false;
    // Starts from a default record, so an optional field absent from the object reads as nullopt.
    out = ProfileInfo{};
    static constexpr std::string_view kFields[] = {"username", "avatar", "theme", "trash_retention", "auto_lock_time"};
    auto field_of = [](std::string_view key) {
        for (int f = 0; f < 5; ++f)
            if (key == kFields[f]) return f;
        return -1;
    };
    // Arguments arrive read into a map, where a field given twice keeps only
    // its last value; so only that one is read (and type-checked).
    int last[5] = {-1, -1, -1, -1, -1};
    if (!strict) {
        // Scans a copy of the reader, so the real reader stays at the object's start. The scan
        // stops at the end, at a read error or at a failed skip, and the main pass then meets and
        // reports that error itself. For {"theme":"a","theme":null}, last[2] becomes 1.
        json::Reader scan = r;
        bool first = true, end = false;
        std::string key;
        for (int n = 0; scan.next_member(first, key, end) && !end && scan.skip_value(); ++n)
            if (int f = field_of(key); f >= 0) last[f] = n;
    }
    bool have_username = false, have_avatar = false, have_theme = false, have_trash = false, have_lock = false;
    // Counts the first sighting. Only in strict mode does a second sighting fail, because in loose
    // mode every earlier copy is skipped before it gets here.
    auto once = [&](bool& have, std::string_view name) {
        if (have && strict) return field_error(r, "duplicate", name);
        have = true;
        return true;
    };
    bool first = true, end = false;
    std::string key;
    for (int n = 0;; ++n) {
        if (!r.next_member(first, key, end)) return false;
        if (end) break;
        bool ok;
        // In loose mode, an earlier copy of a field is skipped without a type check, so
        // {"theme":5,"theme":"x"} is read as theme "x".
        if (int f = field_of(key); !strict && f >= 0 && last[f] != n) {
            ok = r.skip_value();
        } else if (key == "username") {
            ok = once(have_username, key) && read_text(r, out.username);
        } else if (key == "avatar") {
            ok = once(have_avatar, key) && read_optional_text(r, out.avatar);
        } else if (key == "theme") {
            ok = once(have_theme, key) && read_optional_text(r, out.theme);
        } else if (key == "trash_retention") {
            ok = once(have_trash, key) && read_optional_int(r, out.trash_retention);
        } else if (key == "auto_lock_time") {
            ok = once(have_lock, key) && read_optional_int(r, out.auto_lock_time);
        } else {
            // Unknown members are skipped, in either mode.
            ok = r.skip_value();
        }
        if (!ok) return false;
    }
    // username is the only required member; the other four may be left out.
    if (!have_username) return field_error(r, "missing", "username");
    return true;
}

Result<ProfileInfo> parse_profile_info(std::string_view text) {
    json::Reader r(text);
    ProfileInfo info;
    // Strict, because this is the file: duplicates fail, and finish requires nothing but white
    // space after the object.
    if (!read_profile_info(r, true, info) || !r.finish()) return Fail{r.error().with_position()};
    return info;
}

}  // namespace tisko::vault
