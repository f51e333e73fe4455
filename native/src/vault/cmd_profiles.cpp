// Profiles as wholes (listing, deleting, has_keys) and their clear-text
// records (profile.json).
#include "base/dirs.h"
#include "base/utf8.h"
#include "codec.h"
#include "commands.h"
#include "fs.h"
#include "paths.h"

#include "json/json.h"

namespace tisko::vault {

Answer list_profiles(const CommandContext& ctx) {
    // The legacy move runs first, so a vault still in the older layout shows up as a profile.
    if (auto err = run_legacy_move(ctx)) return Fail{*err};
    auto base = base_dir(ctx.app_identifier);
    if (!base) return base;
    const std::string profiles = base::join_path(*base, "profiles");
    auto st = fs::stat_path(profiles);
    if (!st) return Fail{st.error()};
    // When there is no profiles folder yet, the answer is an empty list rather than an error.
    if (!st->has_value()) return std::string("[]");
    auto names = fs::list_dir(profiles);
    if (!names) return Fail{names.error()};
    std::string out = "[";
    bool first = true;
    for (const auto& name : *names) {
        // Directories only, links followed; a dangling link or an entry that
        // cannot be examined is passed over, as is a name that is not UTF-8.
        auto entry = fs::stat_path(base::join_path(profiles, name));
        if (!entry || !entry->has_value() || !S_ISDIR((*entry)->st_mode)) continue;
        // check_utf8 answers an error for a name that is not UTF-8; such a name could not go into
        // the JSON text.
        if (base::check_utf8(name)) continue;
        if (!first) out += ",";
        first = false;
        // Names are written as escaped JSON strings, giving for example ["home","work"]. Their
        // order is whatever list_dir answers.
        json::write_string(out, name);
    }
    out += "]";
    return out;
}

// Deleting an absent profile succeeds. The tree is removed without asking for the key, and any
// held key for the profile is not touched here.
Answer delete_profile(const CommandContext& ctx, std::string_view profile) {
    auto dir = profile_dir(ctx.app_identifier, profile);
    if (!dir) return dir;
    auto present = fs::exists(*dir);
    if (!present) return Fail{present.error()};
    if (*present) {
        if (auto err = fs::remove_tree(*dir)) return Fail{*err};
    }
    return std::string("null");
}

Answer has_keys(const CommandContext& ctx, std::string_view profile) {
    // The legacy move runs here too, so an older vault's keys.json is found in its profile place
    // before the check.
    if (auto err = run_legacy_move(ctx)) return Fail{*err};
    auto dir = profile_dir(ctx.app_identifier, profile);
    if (!dir) return dir;
    auto present = fs::exists(base::join_path(*dir, "keys.json"));
    if (!present) return Fail{present.error()};
    return std::string(*present ? "true" : "false");
}

// No key is needed: profile.json is written in clear text, and the profile directory is created
// when missing.
Answer save_profile_info(const CommandContext& ctx, std::string_view profile, const ProfileInfo& info) {
    auto dir = profile_dir(ctx.app_identifier, profile);
    if (!dir) return dir;
    auto present = fs::exists(*dir);
    if (!present) return Fail{present.error()};
    if (!*present) {
        if (auto err = fs::make_dirs(*dir)) return Fail{*err};
    }
    if (auto err = fs::write_file(base::join_path(*dir, "profile.json"), serialize_profile_info(info)))
        return Fail{*err};
    return std::string("null");
}

Answer load_profile_info(const CommandContext& ctx, std::string_view profile) {
    auto dir = profile_dir(ctx.app_identifier, profile);
    if (!dir) return dir;
    const std::string path = base::join_path(*dir, "profile.json");
    auto present = fs::exists(path);
    if (!present) return Fail{present.error()};
    if (!*present) {
        // Without a record, the same defaults that init_keys writes are answered: the profile name
        // as username and the light theme.
        ProfileInfo info;
        info.username = std::string(profile);
        info.theme = "light";
        return serialize_profile_info(info);
    }
    auto text = fs::read_file(path);
    if (!text) return text;
    if (base::check_utf8(*text)) return Fail{"stream did not contain valid UTF-8"};
    auto info = parse_profile_info(*text);
    if (!info) return Fail{info.error()};
    // A stored record is parsed and serialized again, so the answer has the serializer's form
    // rather than the file's own text.
    return serialize_profile_info(*info);
}

}  // namespace tisko::vault
