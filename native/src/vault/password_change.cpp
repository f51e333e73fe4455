// Changing the master password re-seals every document and picture under a
// new key. It must survive a crash at any instant, so it never rewrites a file
// in place:
//
//   1. every re-sealed file is staged beside its original as <name>.pwnew
//      (see staged_path for long names), and the new key record as
//      keys.json.pwnew; all of it is flushed;
//   2. the commit point: keys.json.pwnew is renamed over keys.json;
//   3. the staged files are renamed over their originals.
//
// Staged copies prove themselves: they are sealed under the new key. After a
// crash, recovery (on the next unlock or password change, with the key that
// keys.json accepts) puts in place every staged copy that opens under that
// key, since the change was committed, and removes every other one, since it
// was not. Either way each file opens under exactly the password keys.json
// accepts.
#include <climits>
#include <cstdio>
#include <optional>

#include "base/dirs.h"
#include "base/utf8.h"
#include "codec.h"
#include "commands.h"
#include "fs.h"
#include "paths.h"

namespace tisko::vault {

namespace {

const std::string kStaged(kStagedSuffix);
// The short form of a staged name, for names too long to take the suffix.
constexpr std::string_view kEnc = ".enc";
constexpr std::string_view kShortStaged = ".pwn";
constexpr std::size_t kNameMax = NAME_MAX;

std::string_view base_name(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension is what follows the last "."; a leading "." starts none.
bool is_enc_file(std::string_view name) {
    auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "enc";
}

bool is_regular(const struct stat& st) { return S_ISREG(st.st_mode); }

// The documents and pictures of one folder that the change re-seals: regular
// files (links followed) named *.enc. A dangling link is passed over.
Result<std::vector<std::string>> enc_files(const std::string& folder) {
    std::vector<std::string> taken;
    auto present = fs::exists(folder);
    if (!present) return Fail{present.error()};
    if (!*present) return taken;
    auto names = fs::list_dir(folder);
    if (!names) return names;
    for (auto& name : *names) {
        if (!is_enc_file(name)) continue;
        auto st = fs::stat_path(base::join_path(folder, name));
        if (!st) return Fail{st.error()};
        if (st->has_value() && is_regular(**st)) taken.push_back(std::move(name));
    }
    return taken;
}

// Staged copies and temporary files left in one folder.
struct Leftovers {
    std::vector<std::pair<std::string, std::string>> staged;  // staged copy, the file it stands for
    std::vector<std::string> temps;
};

// The file a staged copy stands for; nullopt when name is no staged copy.
std::optional<std::string> unstaged_name(std::string_view name) {
    if (name.size() > kStaged.size() && name.ends_with(kStaged))
        return std::string(name.substr(0, name.size() - kStaged.size()));
    // Only a name too long for the suffix is staged in the short form.
    if (name.size() + kStaged.size() > kNameMax && name.size() > kShortStaged.size() && name.ends_with(kShortStaged))
        return std::string(name.substr(0, name.size() - kShortStaged.size())) + std::string(kEnc);
    return std::nullopt;
}

Result<Leftovers> leftovers_in(const std::string& folder) {
    Leftovers found;
    auto present = fs::exists(folder);
    if (!present) return Fail{present.error()};
    if (!*present) return found;
    auto names = fs::list_dir(folder);
    if (!names) return Fail{names.error()};
    for (const auto& name : *names) {
        if (auto target = unstaged_name(name))
            found.staged.push_back({base::join_path(folder, name), base::join_path(folder, *target)});
        else if (fs::is_temp_name(name)) found.temps.push_back(base::join_path(folder, name));
    }
    return found;
}

// Everything staged so far, removed again when the change fails before its
// commit point.
struct Staging {
    std::vector<std::string> files;  // final paths; each has a staged copy
    bool committed = false;
    ~Staging() {
        if (committed) return;
        for (const auto& f : files) (void)fs::remove_file(staged_path(f), true);
    }
};

}  // namespace

std::string staged_path(const std::string& path) {
    const std::string_view name = base_name(path);
    if (name.size() + kStaged.size() > kNameMax && name.ends_with(kEnc))
        return path.substr(0, path.size() - kEnc.size()) + std::string(kShortStaged);
    return path + kStaged;
}

Status recover_password_change(const std::string& dir, const KeyBytes& key) {
    // An uncommitted key record goes first: from then on nothing can commit
    // what is left.
    if (auto err = fs::remove_file(base::join_path(dir, "keys.json" + kStaged), true)) return err;
    Status first_error;
    for (const char* folder : {"", "notes", "media"}) {
        const std::string path = *folder ? base::join_path(dir, folder) : dir;
        auto found = leftovers_in(path);
        if (!found) {
            if (!first_error) first_error = found.error();
            continue;
        }
        for (const auto& [staged, original] : found->staged) {
            auto blob = fs::read_file(staged);
            if (!blob) {
                if (!first_error) first_error = blob.error();
                continue;
            }
            Status err;
            if (decrypt_blob(*blob, key)) err = fs::rename_path(staged, original);
            else err = fs::remove_file(staged, true);
            if (err && !first_error) first_error = err;
        }
        for (const auto& tmp : found->temps) (void)fs::remove_file(tmp, true);
        if (!found->staged.empty()) {
            if (auto err = fs::sync_dir(path); err && !first_error) first_error = err;
        }
    }
    return first_error;
}

Answer change_password(const CommandContext& ctx, std::string_view profile, std::string_view new_password) {
    auto held = key_for_profile(ctx, profile);
    if (!held) return Fail{held.error()};
    const std::string& dir = held->profile_dir;
    const KeyBytes& old_key = held->key.bytes;

    // The held key must be the one this profile's record accepts; otherwise
    // re-sealing would put the files under a key nobody can derive.
    const std::string keys_path = base::join_path(dir, "keys.json");
    {
        auto text = fs::read_file(keys_path);
        if (!text) return text;
        if (base::check_utf8(*text)) return Fail{"stream did not contain valid UTF-8"};
        auto config = parse_keys_config(*text);
        if (!config) return Fail{config.error()};
        if (auto err = check_key_record(*config, old_key)) return Fail{*err};
    }
    if (auto err = recover_password_change(dir, old_key)) return Fail{*err};

    // Read phase: the index and the task lists must open; nothing is written.
    auto read_doc = [&](const char* name) -> Result<std::string> {
        const std::string path = base::join_path(dir, name);
        auto present = fs::exists(path);
        if (!present) return Fail{present.error()};
        if (!*present) return std::string("[]");
        auto blob = fs::read_file(path);
        if (!blob) return blob;
        return decrypt_blob(*blob, old_key);
    };
    auto index = read_doc("index.enc");
    if (!index) return index;
    auto tasks = read_doc("tasks.enc");
    if (!tasks) return tasks;
    const std::string notes_dir = base::join_path(dir, "notes");
    const std::string media_dir = base::join_path(dir, "media");
    auto notes = enc_files(notes_dir);
    if (!notes) return Fail{notes.error()};
    auto media = enc_files(media_dir);
    if (!media) return Fail{media.error()};

    auto record = new_key_record(new_password);
    if (!record) return Fail{record.error()};
    const KeyBytes& new_key = record->key.bytes;

    Staging staging;
    auto stage = [&](const std::string& path, std::string_view plaintext) -> Status {
        auto blob = encrypt_blob(plaintext, new_key);
        if (!blob) return blob.error();
        staging.files.push_back(path);
        return fs::write_unsynced(staged_path(path), *blob);
    };
    if (auto err = stage(base::join_path(dir, "index.enc"), *index)) return Fail{*err};
    if (auto err = stage(base::join_path(dir, "tasks.enc"), *tasks)) return Fail{*err};
    wipe(*index);
    wipe(*tasks);
    // One file at a time, so only one plaintext is held at once.
    auto stage_folder = [&](const std::string& folder, const std::vector<std::string>& names,
                            const char* skip_line) -> Status {
        for (const auto& name : names) {
            const std::string path = base::join_path(folder, name);
            auto blob = fs::read_file(path);
            if (!blob) return blob.error();
            auto plain = decrypt_blob(*blob, old_key);
            if (!plain) {
                // Left as it is: it did not open under the old key either.
                std::fprintf(stderr, "%s%s\n", skip_line, plain.error().c_str());
                continue;
            }
            Status err = stage(path, *plain);
            wipe(*plain);
            if (err) return err;
        }
        return std::nullopt;
    };
    if (auto err = stage_folder(notes_dir, *notes, "Skipping note decrypt error: ")) return Fail{*err};
    if (auto err = stage_folder(media_dir, *media, "Skipping media decrypt error: ")) return Fail{*err};

    const std::string staged_keys = keys_path + kStaged;
    if (auto err = fs::write_unsynced(staged_keys, serialize_keys_config(record->config))) {
        (void)fs::remove_file(staged_keys, true);
        return Fail{*err};
    }
    auto abandon_record = [&](std::string text) -> Answer {
        (void)fs::remove_file(staged_keys, true);
        return Fail{std::move(text)};
    };
    // Everything staged must be on disk before the commit can point at it.
    for (const std::string& d : {dir, notes_dir, media_dir}) {
        auto present = fs::exists(d);
        if (!present) return abandon_record(present.error());
        if (!*present) continue;
        if (auto err = fs::sync_filesystem(d)) return abandon_record(*err);
    }
    if (auto err = fs::rename_path(staged_keys, keys_path)) return abandon_record(*err);
    staging.committed = true;
    // The profile now opens only with the new password; hold its key.
    store_key(ctx.state, new_key, dir);
    if (auto err = fs::sync_dir(dir)) {
        // Until the commit is known to be on disk, no original may be
        // replaced; the staged copies wait for the next unlock.
        std::fprintf(stderr, "Could not finish the password change: %s\n", err->c_str());
        return std::string("null");
    }

    // Put the staged copies in place. Should a rename fail, the copy stays
    // staged and the next unlock puts it in place.
    for (const auto& path : staging.files) {
        if (auto err = fs::rename_path(staged_path(path), path))
            std::fprintf(stderr, "Could not finish the password change: %s\n", err->c_str());
    }
    for (const std::string& d : {notes_dir, media_dir, dir}) (void)fs::sync_dir(d);
    return std::string("null");
}

}  // namespace tisko::vault
