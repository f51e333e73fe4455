// The older one-profile layout kept keys.json, index.enc, notes/ and media/
// directly in the data directory. They are moved, byte for byte, into a
// profile directory. Nothing is ever deleted or replaced: when profiles/default
// already belongs to a profile of its own, the older vault goes to the first
// free default-2, default-3, ... keys.json moves last, so its presence keeps
// meaning "not finished" and an interrupted move resumes on the next call.
#include "commands.h"
#include "fs.h"
#include "paths.h"

namespace tisko::vault {

namespace {

constexpr const char* kMovedEntries[] = {"index.enc", "notes", "media"};

Result<bool> is_empty_dir(const std::string& path) {
    auto names = fs::list_dir(path);
    if (!names) return Fail{names.error()};
    return names->empty();
}

// Whether the older vault can move into candidate without replacing
// anything: no key record there, and no entry in the way of one that is
// still to move (an empty folder may be replaced).
Result<bool> usable_target(const std::string& base, const std::string& candidate) {
    auto st = fs::stat_path(candidate);
    if (!st) return Fail{st.error()};
    if (!st->has_value()) return true;
    if (!S_ISDIR((*st)->st_mode)) return false;
    auto keys = fs::exists(fs::join(candidate, "keys.json"));
    if (!keys) return keys;
    if (*keys) return false;
    for (const char* name : kMovedEntries) {
        auto from = fs::exists(fs::join(base, name));
        if (!from) return from;
        if (!*from) continue;
        const std::string to = fs::join(candidate, name);
        auto there = fs::stat_path(to);
        if (!there) return Fail{there.error()};
        if (!there->has_value()) continue;
        if (std::string_view(name) == "index.enc" || !S_ISDIR((*there)->st_mode)) return false;
        auto empty = is_empty_dir(to);
        if (!empty) return empty;
        if (!*empty) return false;
    }
    return true;
}

}  // namespace

Status migrate_legacy_layout(std::string_view app_identifier) {
    auto base = base_dir(app_identifier);
    if (!base) return base.error();
    const std::string legacy_keys = fs::join(*base, "keys.json");
    auto trigger = fs::exists(legacy_keys);
    if (!trigger) return trigger.error();
    if (!*trigger) return std::nullopt;

    const std::string profiles = fs::join(*base, "profiles");
    std::string target;
    for (unsigned n = 1;; ++n) {
        std::string candidate = fs::join(profiles, n == 1 ? std::string("default") : "default-" + std::to_string(n));
        auto usable = usable_target(*base, candidate);
        if (!usable) return usable.error();
        if (*usable) {
            target = std::move(candidate);
            break;
        }
    }
    if (auto err = fs::make_dirs(target)) return err;

    for (const char* name : kMovedEntries) {
        const std::string from = fs::join(*base, name);
        const std::string to = fs::join(target, name);
        auto present = fs::exists(from);
        if (!present) return present.error();
        if (*present) {
            if (auto err = fs::rename_path(from, to)) return err;
        } else if (std::string_view(name) != "index.enc") {
            // A profile needs both folders to save notes and pictures.
            if (auto err = fs::make_dirs(to)) return err;
        }
    }
    const std::string record = fs::join(target, "profile.json");
    auto has_record = fs::exists(record);
    if (!has_record) return has_record.error();
    if (!*has_record) {
        ProfileInfo info;
        info.username = "Default User";
        info.theme = "light";
        if (auto err = fs::write_file(record, serialize_profile_info(info))) return err;
    }
    // Everything else must be durable before the trigger moves.
    if (auto err = fs::sync_dir(target)) return err;
    if (auto err = fs::sync_dir(*base)) return err;
    if (auto err = fs::rename_path(legacy_keys, fs::join(target, "keys.json"))) return err;
    if (auto err = fs::sync_dir(target)) return err;
    return fs::sync_dir(*base);
}

}  // namespace tisko::vault
