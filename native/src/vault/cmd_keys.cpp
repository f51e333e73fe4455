// Creating and opening a profile's key: init_keys and unlock.
#include <cstdio>

#include "base/dirs.h"
#include "base/hex.h"
#include "base/utf8.h"
#include "codec.h"
#include "commands.h"
#include "fs.h"
#include "paths.h"

namespace tisko::vault {

Result<HeldKey> key_for_profile(const CommandContext& ctx, std::string_view profile) {
    auto held = current_key(ctx.state);
    if (!held) return held;
    auto dir = profile_dir(ctx.app_identifier, profile);
    if (!dir) return Fail{dir.error()};
    if (*dir != held->profile_dir) return Fail{"App is locked"};
    return held;
}

Answer init_keys(const CommandContext& ctx, std::string_view profile, std::string_view password) {
    auto dir = profile_dir(ctx.app_identifier, profile);
    if (!dir) return dir;
    // Whatever stands at the profile's path is used as it is; the failures
    // below then name what is wrong with it.
    auto dir_present = fs::exists(*dir);
    if (!dir_present) return Fail{dir_present.error()};
    if (!*dir_present) {
        if (auto err = fs::make_dirs(*dir)) return Fail{*err};
    }
    const std::string keys_path = base::join_path(*dir, "keys.json");
    auto present = fs::exists(keys_path);
    if (!present) return Fail{present.error()};
    if (*present) return Fail{"Keys already initialized"};

    auto record = new_key_record(password);
    if (!record) return Fail{record.error()};
    // The document folders come before the key record, so a profile that has
    // a key record can always save.
    if (auto err = fs::make_dirs(base::join_path(*dir, "notes"))) return Fail{*err};
    if (auto err = fs::make_dirs(base::join_path(*dir, "media"))) return Fail{*err};
    if (auto err = fs::write_file(keys_path, serialize_keys_config(record->config))) return Fail{*err};
    store_key(ctx.state, record->key.bytes, *dir);

    ProfileInfo info;
    info.username = std::string(profile);
    info.theme = "light";
    // The record only decorates the profile; the command stands without it.
    (void)fs::write_file(base::join_path(*dir, "profile.json"), serialize_profile_info(info));
    return std::string("true");
}

Answer unlock(const CommandContext& ctx, std::string_view profile, std::string_view password) {
    auto dir = profile_dir(ctx.app_identifier, profile);
    if (!dir) return dir;
    const std::string keys_path = base::join_path(*dir, "keys.json");
    auto present = fs::exists(keys_path);
    if (!present) return Fail{present.error()};
    if (!*present) return std::string("false");
    auto text = fs::read_file(keys_path);
    if (!text) return text;
    if (base::check_utf8(*text)) return Fail{"stream did not contain valid UTF-8"};
    auto config = parse_keys_config(*text);
    if (!config) return Fail{config.error()};
    auto salt = base::hex_decode(config->master_salt);
    if (!salt) return salt;
    auto blob = base::hex_decode(config->ver_ciphertext);
    if (!blob) return blob;

    SecretKey key(derive_key(password, *salt));
    auto plain = decrypt_blob(*blob, key.bytes);
    if (!plain || *plain != kVerificationText) return Fail{"Incorrect password"};

    // A password change cut off by a crash is finished (or undone) now, under
    // the key this record accepts, before any document is read.
    if (auto err = recover_password_change(*dir, key.bytes))
        std::fprintf(stderr, "Could not finish an interrupted password change: %s\n", err->c_str());
    store_key(ctx.state, key.bytes, *dir);
    return std::string("true");
}

}  // namespace tisko::vault
