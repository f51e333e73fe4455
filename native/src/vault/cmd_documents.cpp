// Notes, the note index, the task lists and pictures: each one encrypted file.
#include "json/json.h"

#include "base/dirs.h"
#include "base/utf8.h"
#include "codec.h"
#include "commands.h"
#include "fs.h"

namespace tisko::vault {

namespace {

// An id becomes one file-name component; anything that could name another
// place is refused before a file is touched.
bool safe_id(std::string_view id) {
    // Only an empty id, ".", "..", an id containing a slash or one containing a NUL byte is
    // refused; any other byte sequence passes.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

// Encryption comes first, so if it fails both the file and any staged copy stay as they were. The
// plaintext reaches disk only inside the encrypted blob.
Status save_blob(const HeldKey& held, const std::string& path, std::string_view plaintext) {
    auto blob = encrypt_blob(plaintext, held.key.bytes);
    if (!blob) return blob.error();
    // A staged copy left by an unfinished password change must never later
    // be put in place over this newer content.
    if (auto err = fs::remove_file(staged_path(path), true)) return err;
    return fs::write_file(path, *blob);
}

// A document as read and opened: its plaintext lies in the bytes read,
// where it was decrypted, after the nonce.
struct Opened {
    // Owns the bytes read. plain points into them, so it is valid only while this file buffer
    // lives.
    fs::FileBytes file;
    std::string_view plain;
};

// nullopt: the file does not exist.
Result<std::optional<Opened>> load_blob(const HeldKey& held, const std::string& path) {
    // There are three outcomes: a read error, an empty optional for a missing file, or the opened
    // document. A wrong key or a damaged blob is an error and is never reported as missing.
    auto read = fs::read_file_if_exists(path);
    if (!read) return Fail{read.error()};
    if (!read->has_value()) return std::optional<Opened>();
    Opened doc{std::move(**read), {}};
    // Opened where it was read: one buffer for a note of any size.
    auto plain = open_blob_in_place(doc.file.data.get(), doc.file.size, held.key.bytes);
    if (!plain) return Fail{plain.error()};
    doc.plain = *plain;
    return std::optional<Opened>(std::move(doc));
}

// Deleting a file that is not there succeeds with the same answer, so a repeated delete is
// harmless. The staged copy is removed only after the file itself, and a failure there is ignored.
Answer delete_blob(const std::string& path) {
    auto present = fs::exists(path);
    if (!present) return Fail{present.error()};
    if (!*present) return std::string("null");
    if (auto err = fs::remove_file(path)) return Fail{*err};
    (void)fs::remove_file(staged_path(path), true);
    return std::string("null");
}

// A missing file becomes the error missing_error when that is set; otherwise it becomes the JSON
// string of missing_value.
Answer text_answer(Result<std::optional<Opened>> loaded, const char* missing_error, const char* missing_value) {
    if (!loaded) return Fail{loaded.error()};
    if (!loaded->has_value()) {
        if (missing_error) return Fail{missing_error};
        return json::quote(missing_value);
    }
    const std::string_view text = (*loaded)->plain;
    std::string quoted;
    // When the checked writer refuses the text, check_utf8 names the fault if the bytes are not
    // UTF-8; otherwise the text is quoted by json::quote.
    if (json::write_checked_string(quoted, text)) return quoted;
    if (auto err = base::check_utf8(text)) return Fail{*err};
    return json::quote(text);
}

enum class Doc { Index, Tasks };
const char* doc_file(Doc d) { return d == Doc::Index ? "index.enc" : "tasks.enc"; }

Answer save_doc(const CommandContext& ctx, std::string_view profile, Doc doc, std::string_view text) {
    auto held = key_for_profile(ctx, profile);
    if (!held) return Fail{held.error()};
    if (auto err = save_blob(*held, base::join_path(held->profile_dir, doc_file(doc)), text)) return Fail{*err};
    return std::string("null");
}

Answer load_doc(const CommandContext& ctx, std::string_view profile, Doc doc) {
    auto held = key_for_profile(ctx, profile);
    if (!held) return Fail{held.error()};
    // A missing index or task list answers the JSON string "[]" rather than an error, so a profile
    // without one still loads.
    return text_answer(load_blob(*held, base::join_path(held->profile_dir, doc_file(doc))), nullptr, "[]");
}

// The held key for profile and the path of <folder>/<id>.enc.
Result<std::pair<HeldKey, std::string>> item_path(const CommandContext& ctx, std::string_view profile,
                                                  const char* folder, std::string_view id, const char* id_error) {
    // The held key is checked before the id, so a locked app reports "App is locked" even for a
    // bad id. For example, the id "abc" in "notes" yields <profile dir>/notes/abc.enc.
    auto held = key_for_profile(ctx, profile);
    if (!held) return Fail{held.error()};
    if (!safe_id(id)) return Fail{id_error};
    std::string path = base::join_path(base::join_path(held->profile_dir, folder), std::string(id) + ".enc");
    return std::make_pair(std::move(*held), std::move(path));
}

constexpr const char* kBadNoteId = "Invalid note id";
constexpr const char* kBadMediaId = "Invalid media id";

}  // namespace

// Notes and pictures both go through item_path, so the same key check and id rule guard every
// per-item file.
Answer save_note(const CommandContext& ctx, std::string_view profile, std::string_view note_id, std::string_view text) {
    auto item = item_path(ctx, profile, "notes", note_id, kBadNoteId);
    if (!item) return Fail{item.error()};
    if (auto err = save_blob(item->first, item->second, text)) return Fail{*err};
    return std::string("null");
}

Answer load_note(const CommandContext& ctx, std::string_view profile, std::string_view note_id) {
    auto item = item_path(ctx, profile, "notes", note_id, kBadNoteId);
    if (!item) return Fail{item.error()};
    // Unlike the index, a missing note is an error.
    return text_answer(load_blob(item->first, item->second), "Note not found", nullptr);
}

Answer delete_note_file(const CommandContext& ctx, std::string_view profile, std::string_view note_id) {
    auto item = item_path(ctx, profile, "notes", note_id, kBadNoteId);
    if (!item) return Fail{item.error()};
    return delete_blob(item->second);
}

Answer save_index(const CommandContext& ctx, std::string_view profile, std::string_view text) {
    return save_doc(ctx, profile, Doc::Index, text);
}
Answer load_index(const CommandContext& ctx, std::string_view profile) { return load_doc(ctx, profile, Doc::Index); }
Answer save_tasks(const CommandContext& ctx, std::string_view profile, std::string_view text) {
    return save_doc(ctx, profile, Doc::Tasks, text);
}
Answer load_tasks(const CommandContext& ctx, std::string_view profile) { return load_doc(ctx, profile, Doc::Tasks); }

Answer save_media(const CommandContext& ctx, std::string_view profile, std::string_view media_id,
                  std::string_view base64) {
    auto item = item_path(ctx, profile, "media", media_id, kBadMediaId);
    if (!item) return Fail{item.error()};
    // The picture is decoded before anything is written, so malformed base64 leaves the stored
    // file unchanged.
    auto bytes = base64_decode(base64);
    if (!bytes) return Fail{bytes.error()};
    if (auto err = save_blob(item->first, item->second, *bytes)) return Fail{*err};
    return std::string("null");
}

Answer load_media(const CommandContext& ctx, std::string_view profile, std::string_view media_id) {
    auto item = item_path(ctx, profile, "media", media_id, kBadMediaId);
    if (!item) return Fail{item.error()};
    auto loaded = load_blob(item->first, item->second);
    if (!loaded) return Fail{loaded.error()};
    if (!loaded->has_value()) return Fail{"Media not found"};
    // The opened bytes are encoded again as base64 and quoted. A missing picture is an error
    // rather than an empty answer.
    return json::quote(base64_encode((*loaded)->plain));
}

Answer delete_media_file(const CommandContext& ctx, std::string_view profile, std::string_view media_id) {
    auto item = item_path(ctx, profile, "media", media_id, kBadMediaId);
    if (!item) return Fail{item.error()};
    return delete_blob(item->second);
}

}  // namespace tisko::vault
