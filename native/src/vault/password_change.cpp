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

namespace {

// The held key must be the one this profile's record accepts; otherwise
// re-sealing would put the files under a key nobody can derive.
Status check_record_accepts(const std::string& keys_path, const KeyBytes& key) {
    auto text = fs::read_file(keys_path);
    if (!text) return text.error();
    if (base::check_utf8(*text)) return std::string("stream did not contain valid UTF-8");
    auto config = parse_keys_config(*text);
    if (!config) return config.error();
    return check_key_record(*config, key);
}

// What the change re-seals, read before anything is written: the index and
// the task lists must open; the notes and pictures are listed.
struct ReadPhase {
    std::string index, tasks;
    std::vector<std::string> notes, media;  // names in their folders
};

Result<std::string> read_document(const std::string& path, const KeyBytes& key) {
    auto present = fs::exists(path);
    if (!present) return Fail{present.error()};
    if (!*present) return std::string("[]");
    auto blob = fs::read_file(path);
    if (!blob) return blob;
    return decrypt_blob(*blob, key);
}

struct ProfileFolders {
    std::string dir, notes, media;
};

Result<ReadPhase> read_phase(const ProfileFolders& at, const KeyBytes& key) {
    ReadPhase read;
    auto index = read_document(base::join_path(at.dir, "index.enc"), key);
    if (!index) return Fail{index.error()};
    read.index = std::move(*index);
    auto tasks = read_document(base::join_path(at.dir, "tasks.enc"), key);
    if (!tasks) {
        wipe(read.index);
        return Fail{tasks.error()};
    }
    read.tasks = std::move(*tasks);
    auto notes = enc_files(at.notes);
    auto media = notes ? enc_files(at.media) : Result<std::vector<std::string>>(Fail{notes.error()});
    if (!media) {
        wipe(read.index);
        wipe(read.tasks);
        return Fail{media.error()};
    }
    read.notes = std::move(*notes);
    read.media = std::move(*media);
    return read;
}

// Stages re-sealed copies beside their originals. Everything staged is
// removed again when the change fails before its commit point.
class Stager {
public:
    explicit Stager(const KeyBytes& new_key) : key_(new_key) {}
    ~Stager() {
        if (committed_) return;
        for (const auto& f : files_) (void)fs::remove_file(staged_path(f), true);
    }
    Stager(const Stager&) = delete;
    Stager& operator=(const Stager&) = delete;

    Status stage(const std::string& path, std::string_view plaintext) {
        auto blob = encrypt_blob(plaintext, key_);
        if (!blob) return blob.error();
        files_.push_back(path);
        return fs::write_unsynced(staged_path(path), *blob);
    }

    // One file at a time, so only one plaintext is held at once. A file that
    // does not open under the old key is left as it is.
    Status stage_folder(const std::string& folder, const std::vector<std::string>& names, const KeyBytes& old_key,
                        const char* skip_line) {
        for (const auto& name : names) {
            const std::string path = base::join_path(folder, name);
            auto blob = fs::read_file(path);
            if (!blob) return blob.error();
            auto plain = decrypt_blob(*blob, old_key);
            if (!plain) {
                std::fprintf(stderr, "%s%s\n", skip_line, plain.error().c_str());
                continue;
            }
            Status err = stage(path, *plain);
            wipe(*plain);
            if (err) return err;
        }
        return std::nullopt;
    }

    void commit() { committed_ = true; }
    const std::vector<std::string>& files() const { return files_; }

private:
    const KeyBytes& key_;
    std::vector<std::string> files_;  // final paths; each has a staged copy
    bool committed_ = false;
};

// Every staged file on disk before the commit can point at it.
Status flush_staged(const ProfileFolders& at) {
    for (const std::string& d : {at.dir, at.notes, at.media}) {
        auto present = fs::exists(d);
        if (!present) return present.error();
        if (!*present) continue;
        if (auto err = fs::sync_filesystem(d)) return err;
    }
    return std::nullopt;
}

// Puts the staged copies in place. Should a rename fail, the copy stays
// staged and the next unlock puts it in place.
void put_in_place(const Stager& stager, const ProfileFolders& at) {
    for (const auto& path : stager.files()) {
        if (auto err = fs::rename_path(staged_path(path), path))
            std::fprintf(stderr, "Could not finish the password change: %s\n", err->c_str());
    }
    for (const std::string& d : {at.notes, at.media, at.dir}) (void)fs::sync_dir(d);
}

}  // namespace

Answer change_password(const CommandContext& ctx, std::string_view profile, std::string_view new_password) {
    auto held = key_for_profile(ctx, profile);
    if (!held) return Fail{held.error()};
    const std::string& dir = held->profile_dir;
    const KeyBytes& old_key = held->key.bytes;
    const ProfileFolders at{dir, base::join_path(dir, "notes"), base::join_path(dir, "media")};

    const std::string keys_path = base::join_path(dir, "keys.json");
    if (auto err = check_record_accepts(keys_path, old_key)) return Fail{*err};
    if (auto err = recover_password_change(dir, old_key)) return Fail{*err};

    auto read = read_phase(at, old_key);
    if (!read) return Fail{read.error()};

    auto record = new_key_record(new_password);
    if (!record) {
        wipe(read->index);
        wipe(read->tasks);
        return Fail{record.error()};
    }
    Stager stager(record->key.bytes);
    Status staged = stager.stage(base::join_path(dir, "index.enc"), read->index);
    if (!staged) staged = stager.stage(base::join_path(dir, "tasks.enc"), read->tasks);
    wipe(read->index);
    wipe(read->tasks);
    if (staged) return Fail{*staged};
    if (auto err = stager.stage_folder(at.notes, read->notes, old_key, "Skipping note decrypt error: "))
        return Fail{*err};
    if (auto err = stager.stage_folder(at.media, read->media, old_key, "Skipping media decrypt error: "))
        return Fail{*err};

    // The commit point: the new key record replaces the old one.
    const std::string staged_keys = keys_path + kStaged;
    Status committed = fs::write_unsynced(staged_keys, serialize_keys_config(record->config));
    if (!committed) committed = flush_staged(at);
    if (!committed) committed = fs::rename_path(staged_keys, keys_path);
    if (committed) {
        (void)fs::remove_file(staged_keys, true);
        return Fail{*committed};
    }
    stager.commit();
    // The profile now opens only with the new password; hold its key.
    store_key(ctx.state, record->key.bytes, dir);
    if (auto err = fs::sync_dir(dir)) {
        // Until the commit is known to be on disk, no original may be
        // replaced; the staged copies wait for the next unlock.
        std::fprintf(stderr, "Could not finish the password change: %s\n", err->c_str());
        return std::string("null");
    }
    put_in_place(stager, at);
    return std::string("null");
}

}  // namespace tisko::vault
