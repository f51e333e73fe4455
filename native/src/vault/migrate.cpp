// The older one-profile layout kept keys.json, index.enc, notes/ and media/
// directly in the data directory. They are moved, byte for byte, into a
// profile directory. Nothing is ever deleted or replaced: when profiles/default
// already belongs to a profile of its own, the older vault goes to the first
// free default-2, default-3, ... keys.json moves last, so its presence keeps
// meaning "not finished" and a move cut off by a crash resumes on the next
// call. A move that fails (an entry that cannot be renamed, such as a busy
// mount point) is undone, so that the older vault stays whole where it was
// and no half-filled profile is listed; it is tried again on a later start.
#include "base/dirs.h"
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
    auto keys = fs::exists(base::join_path(candidate, "keys.json"));
    if (!keys) return keys;
    if (*keys) return false;
    for (const char* name : kMovedEntries) {
        auto from = fs::exists(base::join_path(base, name));
        if (!from) return from;
        if (!*from) continue;
        const std::string to = base::join_path(candidate, name);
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

// What one run of the move has changed, so that a failure can put it back.
class Undo {
public:
    void made_dir(std::string path) { dirs_.push_back(std::move(path)); }
    void moved(std::string from, std::string to) { moves_.emplace_back(std::move(from), std::move(to)); }
    void wrote(std::string path) { files_.push_back(std::move(path)); }

    // Puts back everything, newest first, and answers failure. Should a step
    // of the undoing fail, the rest stays as it is: keys.json has not moved,
    // so the next start resumes the move from there.
    Status fail(Status failure, const std::string& base) {
        for (const auto& f : files_) (void)fs::remove_file(f, true);
        for (auto it = moves_.rbegin(); it != moves_.rend(); ++it)
            if (fs::rename_path(it->second, it->first)) return failure;
        for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) {
            auto there = fs::exists(*it);
            if (there && !*there) continue;  // its making failed
            if (fs::remove_empty_dir(*it)) return failure;
        }
        (void)fs::sync_dir(base);
        return failure;
    }

private:
    std::vector<std::string> dirs_;  // made by this run, parents first
    std::vector<std::pair<std::string, std::string>> moves_;
    std::vector<std::string> files_;
};

// make_dirs, noting each directory it creates.
Status make_dirs_noted(const std::string& path, const std::string& base, Undo& undo) {
    std::vector<std::string> missing;
    for (std::string p = path; p.size() > base.size(); p = p.substr(0, p.rfind('/'))) {
        auto there = fs::exists(p);
        if (!there) return there.error();
        if (*there) break;
        missing.push_back(p);
    }
    // Noted first: a failure may come after a directory was made.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) undo.made_dir(*it);
    return fs::make_dirs(path);
}

}  // namespace

Status migrate_legacy_layout(std::string_view app_identifier) {
    auto base = base_dir(app_identifier);
    if (!base) return base.error();
    const std::string legacy_keys = base::join_path(*base, "keys.json");
    auto trigger = fs::exists(legacy_keys);
    if (!trigger) return trigger.error();
    if (!*trigger) return std::nullopt;

    const std::string profiles = base::join_path(*base, "profiles");
    std::string target;
    for (unsigned n = 1;; ++n) {
        std::string candidate = base::join_path(profiles,
                                                n == 1 ? std::string("default") : "default-" + std::to_string(n));
        auto usable = usable_target(*base, candidate);
        if (!usable) return usable.error();
        if (*usable) {
            target = std::move(candidate);
            break;
        }
    }
    Undo undo;
    if (auto err = make_dirs_noted(target, *base, undo)) return undo.fail(err, *base);

    for (const char* name : kMovedEntries) {
        const std::string from = base::join_path(*base, name);
        const std::string to = base::join_path(target, name);
        auto present = fs::exists(from);
        if (!present) return undo.fail(present.error(), *base);
        if (*present) {
            if (auto err = fs::rename_path(from, to)) return undo.fail(err, *base);
            undo.moved(from, to);
        } else if (std::string_view(name) != "index.enc") {
            // A profile needs both folders to save notes and pictures.
            if (auto err = make_dirs_noted(to, *base, undo)) return undo.fail(err, *base);
        }
    }
    const std::string record = base::join_path(target, "profile.json");
    auto has_record = fs::exists(record);
    if (!has_record) return undo.fail(has_record.error(), *base);
    if (!*has_record) {
        ProfileInfo info;
        info.username = "Default User";
        info.theme = "light";
        undo.wrote(record);  // a failure may come after the file is in place
        if (auto err = fs::write_file(record, serialize_profile_info(info))) return undo.fail(err, *base);
    }
    // Everything else must be durable before the trigger moves.
    if (auto err = fs::sync_dir(target)) return undo.fail(err, *base);
    if (auto err = fs::sync_dir(*base)) return undo.fail(err, *base);
    if (auto err = fs::rename_path(legacy_keys, base::join_path(target, "keys.json"))) return undo.fail(err, *base);
    // The move is complete; only its flush to disk can still fail.
    if (auto err = fs::sync_dir(target)) return err;
    return fs::sync_dir(*base);
}

Status run_legacy_move(const CommandContext& ctx) {
    if (ctx.state.legacy_move_failed) return std::nullopt;
    Status err = migrate_legacy_layout(ctx.app_identifier);
    if (err) ctx.state.legacy_move_failed = true;
    return err;
}

}  // namespace tisko::vault
