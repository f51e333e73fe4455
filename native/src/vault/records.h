// The two records stored as plain JSON: the key record (keys.json) and the
// profile record (profile.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto.h"
#include "base/result.h"

namespace tisko::json {
class Reader;
}

namespace tisko::vault {

// The only plaintext of every verification blob; 24 ASCII bytes.
inline constexpr std::string_view kVerificationText = "tisko-notes verification";
static_assert(kVerificationText.size() == 24);

struct KeysConfig {
    std::string master_salt;  // hex of 16 bytes
    std::string ver_salt;  // hex of 16 bytes, written but not used
    std::string ver_ciphertext;  // hex of the verification blob
};

// {"master_salt":"…","ver_salt":"…","ver_ciphertext":"…"}
std::string serialize_keys_config(const KeysConfig& config);
// The JSON reader's text, with its position, on failure.
Result<KeysConfig> parse_keys_config(std::string_view text);

struct NewKeyRecord {
    KeysConfig config;
    SecretKey key;
};
// Fresh salts, the derived key, and the verification blob under it.
Result<NewKeyRecord> new_key_record(std::string_view password);

// Whether key opens the record's verification blob to the verification
// text. Fails with the hex codec's text for a damaged record, or the cipher
// failure text when the key is not the record's.
Status check_key_record(const KeysConfig& config, const KeyBytes& key);

struct ProfileInfo {
    std::string username;
    std::optional<std::string> avatar;
    std::optional<std::string> theme;
    std::optional<std::int64_t> trash_retention;
    std::optional<std::int64_t> auto_lock_time;
};

std::string serialize_profile_info(const ProfileInfo& info);

// Reads a ProfileInfo at the reader's place. A field given twice is an error
// when strict (a file); otherwise the last one counts, as for arguments,
// which arrive already read into a map.
bool read_profile_info(json::Reader& reader, bool strict, ProfileInfo& out);

// The text of profile.json, as one value with only white space around it;
// the reader's text with its position on failure.
Result<ProfileInfo> parse_profile_info(std::string_view text);

}  // namespace tisko::vault
