// Notes, the note index, task lists and pictures on a real data home.
#include "base/dirs.h"
#include "base/hex.h"
#include "codec.h"
#include "crypto.h"
#include "records.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

// Every case starts with profile Ann initialised, so its key is held and the vault unlocked. dir_
// is Ann's cleaned profile directory, and note() builds notes/<id>.enc inside it.
class Documents : public VaultTest {
protected:
    void SetUp() override {
        VaultTest::SetUp();
        ASSERT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})), "true");
        dir_ = profile_path("Ann");
    }
    // The profile key, derived the way a reader of keys.json would.
    KeyBytes key() {
        // Reads master_salt from the record that Ann's init_keys wrote and derives the key from
        // the fixed password "pw". Cases use it with encrypt_blob to seal files the vault should
        // be able to open.
        auto config = parse_keys_config(read_all(base::join_path(dir_, "keys.json"))).value();
        return derive_key("pw", base::hex_decode(config.master_salt).value());
    }
    std::string note(std::string_view id) { return base::join_path(dir_, "notes/" + std::string(id) + ".enc"); }
    std::string save_note(std::string_view id, std::string_view text) {
        return ok("save_note", args({{"profile", "Ann"}, {"noteId", id}, {"noteJson", text}}));
    }
    // Returns the whole Reply so a case can check the error text of a failed load.
    Reply load_note(std::string_view id) { return call("load_note", args({{"profile", "Ann"}, {"noteId", id}})); }
    std::string dir_;
};

TEST_F(Documents, NotesRoundTrip) {
    // A note of 3 * 1024 * 1024 = 3145728 bytes with a newline at every 1000th position covers
    // large payloads. The other texts cover the empty note, markdown, and escapes mixed with
    // multi-byte UTF-8.
    std::string large(3 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < large.size(); i += 1000) large[i] = '\n';
    const std::string texts[] = {"", "# Title\n\nSome *text*", "Zoë \"quoted\" \\ \t € 😀 李", large};
    int n = 0;
    for (const auto& text : texts) {
        const std::string id = "note_1700000000000_" + std::to_string(n++);
        ASSERT_EQ(save_note(id, text), "null");
        // The sealed file is always 28 bytes longer than the text: the empty note gives 28 bytes
        // and the large one 3145756.
        EXPECT_EQ(read_all(note(id)).size(), text.size() + 28);
        Reply r = load_note(id);
        ASSERT_TRUE(r.ok) << r.error;
        // The reply is compared with jstr, so the vault's escaping of each text must match jstr's
        // byte for byte.
        EXPECT_TRUE(r.value_json == jstr(text)) << id;
        // The file is sealed: the text does not stand in it.
        if (text.size() > 8) {
            // Only the empty text is short enough to skip. For every other note, its first 8 bytes
            // must not appear in the file.
            EXPECT_EQ(read_all(note(id)).find(text.substr(0, 8)), std::string::npos);
        }
    }
    // Saving again replaces the note; ids are case-sensitive.
    ASSERT_EQ(save_note("Same", "one"), "null");
    ASSERT_EQ(save_note("Same", "two"), "null");
    // An id that differs only in case is a separate file and leaves "Same" as it was.
    ASSERT_EQ(save_note("same", "lower"), "null");
    EXPECT_EQ(load_note("Same").value_json, "\"two\"");
    EXPECT_EQ(load_note("same").value_json, "\"lower\"");
    // Names that clean to the same directory reach the same notes.
    EXPECT_EQ(ok("load_note", args({{"profile", "A n n !"}, {"noteId", "Same"}})), "\"two\"");
    // An id of three dots is an ordinary id.
    ASSERT_EQ(save_note("...", "dots"), "null");
    // The file name is the id with .enc appended, which gives four dots in a row.
    EXPECT_TRUE(path_exists(base::join_path(dir_, "notes/....enc")));
}

TEST_F(Documents, IndexAndTasksAreStoredAsGiven) {
    // Before any save, both loads answer the empty array as a string. Loading does not create
    // index.enc.
    EXPECT_EQ(ok("load_index", args({{"profile", "Ann"}})), "\"[]\"");
    EXPECT_EQ(ok("load_tasks", args({{"profile", "Ann"}})), "\"[]\"");
    EXPECT_FALSE(path_exists(base::join_path(dir_, "index.enc")));
    const std::string not_json = "this is {not JSON";
    // The index is not validated as JSON: any text is sealed and returned exactly as given.
    EXPECT_EQ(ok("save_index", args({{"profile", "Ann"}, {"indexJson", not_json}})), "null");
    EXPECT_EQ(ok("load_index", args({{"profile", "Ann"}})), jstr(not_json));
    const std::string tasks = "[{\"id\":\"group_1\",\"title\":\"Zoë\",\"subtasks\":[]}]";
    EXPECT_EQ(ok("save_tasks", args({{"profile", "Ann"}, {"tasksJson", tasks}})), "null");
    EXPECT_EQ(ok("load_tasks", args({{"profile", "Ann"}})), jstr(tasks));
    // Tasks have their own file, so saving them leaves the index unchanged.
    EXPECT_EQ(ok("load_index", args({{"profile", "Ann"}})), jstr(not_json));
}

TEST_F(Documents, MissingFilesAndFolders) {
    // A missing note is an error on load but not on delete, which answers null however often it is
    // repeated.
    EXPECT_EQ(load_note("never").error, "Note not found");
    EXPECT_EQ(ok("delete_note_file", args({{"profile", "Ann"}, {"noteId", "never"}})), "null");
    EXPECT_EQ(ok("delete_note_file", args({{"profile", "Ann"}, {"noteId", "never"}})), "null");
    ASSERT_EQ(save_note("n", "x"), "null");
    EXPECT_EQ(ok("delete_note_file", args({{"profile", "Ann"}, {"noteId", "n"}})), "null");
    EXPECT_FALSE(path_exists(note("n")));
    EXPECT_EQ(ok("delete_note_file", args({{"profile", "Ann"}, {"noteId", "n"}})), "null");
    // Without its notes folder a note cannot be saved, and none is made.
    ASSERT_FALSE(fs::remove_tree(base::join_path(dir_, "notes")).has_value());
    // With notes/ removed, save_note reports the OS error text for ENOENT and does not recreate
    // the folder.
    EXPECT_EQ(err("save_note", args({{"profile", "Ann"}, {"noteId", "n"}, {"noteJson", "x"}})),
              "No such file or directory (os error 2)");
    EXPECT_FALSE(path_exists(base::join_path(dir_, "notes")));
    // Load still answers that the note is missing, not that the folder is.
    EXPECT_EQ(load_note("n").error, "Note not found");
    // A profile whose directory went away loads empty documents but saves
    // none.
    ASSERT_FALSE(fs::remove_tree(dir_).has_value());
    // Even with the whole profile directory gone, the index and tasks load as empty arrays.
    // save_index fails with ENOENT, and the directory stays absent.
    EXPECT_EQ(ok("load_index", args({{"profile", "Ann"}})), "\"[]\"");
    EXPECT_EQ(ok("load_tasks", args({{"profile", "Ann"}})), "\"[]\"");
    EXPECT_EQ(err("save_index", args({{"profile", "Ann"}, {"indexJson", "[]"}})),
              "No such file or directory (os error 2)");
    EXPECT_FALSE(path_exists(dir_));
}

// A file that exists but cannot be examined is an error, never "missing":
// otherwise the page would take an empty index and save it over the real one.
TEST_F(Documents, UnexaminableFileIsNotMissing) {
    // A real index is saved first, so index.enc exists and has to be removed before a link can
    // take its place.
    ASSERT_EQ(ok("save_index", args({{"profile", "Ann"}, {"indexJson", "[1]"}})), "null");
    const std::string loop = "Too many levels of symbolic links (os error 40)";
    // Each link points at itself.
    const std::pair<const char*, const char*> links[] = {
        {"index.enc", "index.enc"}, {"tasks.enc", "tasks.enc"}, {"notes/n.enc", "n.enc"}, {"media/m.enc", "m.enc"}};
    // Each relative target resolves inside the link's own folder, so every link names itself. The
    // result of remove_file is dropped because only index.enc existed beforehand.
    for (auto [name, target] : links) {
        const std::string path = base::join_path(dir_, name);
        (void)fs::remove_file(path, true);
        ASSERT_EQ(::symlink(target, path.c_str()), 0);
    }
    // The loads, delete_note_file and change_password all report ELOOP instead of treating the
    // file as absent. For the index and tasks this means no empty "[]" is handed back.
    EXPECT_EQ(err("load_index", args({{"profile", "Ann"}})), loop);
    EXPECT_EQ(err("load_tasks", args({{"profile", "Ann"}})), loop);
    EXPECT_EQ(err("load_note", args({{"profile", "Ann"}, {"noteId", "n"}})), loop);
    EXPECT_EQ(err("load_media", args({{"profile", "Ann"}, {"mediaId", "m"}})), loop);
    EXPECT_EQ(err("delete_note_file", args({{"profile", "Ann"}, {"noteId", "n"}})), loop);
    EXPECT_EQ(err("change_password", args({{"profile", "Ann"}, {"newPassword", "x"}})), loop);
    // A dangling link is simply missing.
    const std::string dangling = base::join_path(dir_, "notes/d.enc");
    // This link's target does not exist.
    ASSERT_EQ(::symlink("nowhere.enc", dangling.c_str()), 0);
    EXPECT_EQ(load_note("d").error, "Note not found");
}

// An id saves whenever "<id>.enc" is a legal file name (255 bytes at most),
// pictures as well as notes; a longer one can name no file at all.
TEST_F(Documents, LongIdsUpToTheFileNameLimit) {
    // For notes and for pictures, Kind holds the three command names, the argument keys, a sample
    // value, the expected load answer, the not-found error and the folder name.
    struct Kind {
        const char *save, *load, *remove, *id_key, *value_key, *value, *answer, *missing, *folder;
    } kinds[] = {
        {"save_note", "load_note", "delete_note_file", "noteId", "noteJson", "long note", "\"long note\"",
         "Note not found", "notes"},
        {"save_media", "load_media", "delete_media_file", "mediaId", "mediaBytesB64", "AAEC", "\"AAEC\"",
         "Media not found", "media"},
    };
    for (const auto& k : kinds) {
        // These are id lengths. With ".enc" added, the file names run from 249 to 255 bytes, and
        // 251 + 4 = 255 is the longest that saves.
        for (std::size_t len : {245u, 246u, 248u, 249u, 250u, 251u}) {
            const std::string id = "n" + std::string(len - 1, 'x');
            const std::string a = args({{"profile", "Ann"}, {k.id_key, id}, {k.value_key, k.value}});
            ASSERT_EQ(ok(k.save, a), "null") << k.save << " " << len;
            // Saving again replaces the file even at the name limit.
            ASSERT_EQ(ok(k.save, a), "null") << "again: " << k.save << " " << len;
            // The same argument text serves load and delete, since the extra value key is ignored.
            EXPECT_EQ(ok(k.load, a), k.answer) << k.load << " " << len;
            EXPECT_TRUE(path_exists(base::join_path(base::join_path(dir_, k.folder), id + ".enc"))) << len;
            EXPECT_EQ(ok(k.remove, a), "null") << len;
            EXPECT_EQ(err(k.load, a), k.missing) << len;
        }
        // From 252 characters the file name needs at least 256 bytes. save reports ENAMETOOLONG,
        // while load answers not found and delete answers null, as for any file that is absent.
        for (std::size_t len : {252u, 300u, 5000u}) {
            const std::string a = args({{"profile", "Ann"}, {k.id_key, std::string(len, 'y')}, {k.value_key, k.value}});
            EXPECT_EQ(err(k.save, a), "File name too long (os error 36)") << len;
            EXPECT_EQ(err(k.load, a), k.missing) << len;
            EXPECT_EQ(ok(k.remove, a), "null") << len;
        }
        // After each delete the folder is empty, so no save left a stray file behind.
        EXPECT_EQ(fs::list_dir(base::join_path(dir_, k.folder)).value(), std::vector<std::string>{}) << k.folder;
    }
}

TEST_F(Documents, DirectoryInTheWay) {
    // A directory now stands where notes/dir.enc would go.
    ASSERT_FALSE(fs::make_dirs(note("dir")).has_value());
    // save, load and delete all report EISDIR, and the directory survives the delete.
    EXPECT_EQ(err("save_note", args({{"profile", "Ann"}, {"noteId", "dir"}, {"noteJson", "x"}})),
              "Is a directory (os error 21)");
    EXPECT_EQ(load_note("dir").error, "Is a directory (os error 21)");
    EXPECT_EQ(err("delete_note_file", args({{"profile", "Ann"}, {"noteId", "dir"}})), "Is a directory (os error 21)");
    EXPECT_TRUE(path_exists(note("dir")));
}

TEST_F(Documents, DamagedAndForeignFiles) {
    // 11 bytes is below the shortest blob the vault will try to open, so the length is reported.
    write_all(note("short"), "0123456789a");
    EXPECT_EQ(load_note("short").error, "Ciphertext too short");
    // 27 bytes passes the length check but does not decrypt, which gives the generic
    // kCipherFailure text.
    write_all(note("bare"), std::string(27, 'x'));
    EXPECT_EQ(load_note("bare").error, kCipherFailure);
    // A key differing from Ann's in a single bit of byte 5 opens nothing.
    KeyBytes other = key();
    other[5] ^= 1;
    write_all(note("foreign"), encrypt_blob("hello", other).value());
    EXPECT_EQ(load_note("foreign").error, kCipherFailure);
    // Decrypted text must be valid UTF-8, and the error gives the byte index where the bad
    // sequence starts: here 0xff at index 0.
    write_all(note("bad0"), encrypt_blob("\xff"
                                         "abc",
                                         key())
                                .value());
    EXPECT_EQ(load_note("bad0").error, "invalid utf-8 sequence of 1 bytes from index 0");
    // "abc" is followed by two bytes of a three-byte sequence that begins at index 3 and is cut
    // off before it completes.
    write_all(note("cut"), encrypt_blob("abc\xe2\x82", key()).value());
    EXPECT_EQ(load_note("cut").error, "incomplete utf-8 byte sequence from index 3");
    // In "[\xc3(]" the lead byte 0xc3 sits at index 1 and is followed by '(', which cannot
    // continue it. The bad sequence is therefore one byte long at index 1, and the index file is
    // checked the same way as notes.
    write_all(base::join_path(dir_, "index.enc"), encrypt_blob("[\xc3(]", key()).value());
    EXPECT_EQ(err("load_index", args({{"profile", "Ann"}})), "invalid utf-8 sequence of 1 bytes from index 1");
    // Written by another conforming implementation: nonce, ciphertext, tag.
    write_all(note("good"), encrypt_blob("from elsewhere", key()).value());
    EXPECT_EQ(load_note("good").value_json, "\"from elsewhere\"");
}

TEST_F(Documents, UnsafeIdsTouchNothing) {
    const std::string outside = base::join_path(dir_, "escaped.enc");
    // The ids are empty, a dot, two dots, a parent path, an absolute path, a slash, and an
    // embedded NUL. The NUL id is built with an explicit length of 3 so the NUL is kept.
    for (std::string id : {std::string(""), std::string("."), std::string(".."), std::string("../escaped"),
                           std::string("/tmp/abs"), std::string("a/b"), std::string("a\0b", 3)}) {
        // jstr writes the NUL as a JSON escape, so it arrives inside the id.
        std::string a = "{\"profile\":\"Ann\",\"noteId\":" + jstr(id) + ",\"noteJson\":\"x\"}";
        // Each of the six commands refuses these ids with its own message, even though the vault
        // is unlocked and the profile name valid.
        EXPECT_EQ(err("save_note", a), "Invalid note id") << id;
        EXPECT_EQ(err("load_note", a), "Invalid note id") << id;
        EXPECT_EQ(err("delete_note_file", a), "Invalid note id") << id;
        std::string m = "{\"profile\":\"Ann\",\"mediaId\":" + jstr(id) + ",\"mediaBytesB64\":\"AA==\"}";
        EXPECT_EQ(err("save_media", m), "Invalid media id") << id;
        EXPECT_EQ(err("load_media", m), "Invalid media id") << id;
        EXPECT_EQ(err("delete_media_file", m), "Invalid media id") << id;
    }
    // Nothing escaped into the profile directory, and neither folder gained an entry.
    EXPECT_FALSE(path_exists(outside));
    EXPECT_TRUE(fs::list_dir(base::join_path(dir_, "notes")).value().empty());
    EXPECT_TRUE(fs::list_dir(base::join_path(dir_, "media")).value().empty());
}

TEST_F(Documents, LockedAnswersComeFirst) {
    ASSERT_EQ(ok("lock"), "null");
    // Once locked, the lock answer comes before a missing note. For save_media it also comes
    // before a refused name, a refused id and text that is not base64, all in one call.
    EXPECT_EQ(load_note("never").error, "App is locked");
    EXPECT_EQ(err("load_index", args({{"profile", "Ann"}})), "App is locked");
    EXPECT_EQ(err("save_media", args({{"profile", "!!"}, {"mediaId", ".."}, {"mediaBytesB64", "@@@"}})),
              "App is locked");
}

TEST_F(Documents, PicturesRoundTripAsPaddedBase64) {
    // Raw bytes and their padded base64. Lengths 0 to 3 cover both padding forms, and the PNG-like
    // bytes include a NUL, kept by giving the length explicitly.
    struct Case {
        std::string bytes;
        const char* b64;
    } cases[] = {{"", ""},
                 {"a", "YQ=="},
                 {"ab", "YWI="},
                 {"abc", "YWJj"},
                 {std::string("\x89PNG\r\n\x1a\n\0", 9), "iVBORw0KGgoA"}};
    for (const auto& c : cases) {
        // Every case saves under the same id, replacing the previous picture.
        ASSERT_EQ(ok("save_media", args({{"profile", "Ann"}, {"mediaId", "file_1_a"}, {"mediaBytesB64", c.b64}})),
                  "null");
        // The file holds the decoded bytes plus 28, not the base64 text: the last case gives 9 +
        // 28 = 37.
        EXPECT_EQ(read_all(base::join_path(dir_, "media/file_1_a.enc")).size(), c.bytes.size() + 28);
        // Loading answers the padded base64 of the stored bytes, the same text that was sent.
        EXPECT_EQ(ok("load_media", args({{"profile", "Ann"}, {"mediaId", "file_1_a"}})), jstr(c.b64));
    }
    EXPECT_EQ(err("load_media", args({{"profile", "Ann"}, {"mediaId", "never"}})), "Media not found");
    // Deleting a picture that does not exist answers null.
    EXPECT_EQ(ok("delete_media_file", args({{"profile", "Ann"}, {"mediaId", "never"}})), "null");
    EXPECT_EQ(ok("delete_media_file", args({{"profile", "Ann"}, {"mediaId", "file_1_a"}})), "null");
    EXPECT_EQ(err("load_media", args({{"profile", "Ann"}, {"mediaId", "file_1_a"}})), "Media not found");
    // A refused text writes nothing.
    EXPECT_EQ(err("save_media",
                  args({{"profile", "Ann"}, {"mediaId", "p"}, {"mediaBytesB64", "data:image/png;base64,AAAA"}})),
              "Invalid byte 58, offset 4.");
    // The refusal names ':' (byte 58) at offset 4, just after "data", and p.enc was never created.
    EXPECT_FALSE(path_exists(base::join_path(dir_, "media/p.enc")));
    write_all(base::join_path(dir_, "media/short.enc"), "abc");
    // A 3-byte picture file is reported as too short, as a note would be.
    EXPECT_EQ(err("load_media", args({{"profile", "Ann"}, {"mediaId", "short"}})), "Ciphertext too short");
    ASSERT_FALSE(fs::remove_tree(base::join_path(dir_, "media")).has_value());
    // Without media/, save_media fails with ENOENT, just as save_note does without notes/.
    EXPECT_EQ(err("save_media", args({{"profile", "Ann"}, {"mediaId", "p"}, {"mediaBytesB64", "AAAA"}})),
              "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tisko::vault::test
