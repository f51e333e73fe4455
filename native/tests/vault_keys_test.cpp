// Master password and key record: init_keys and unlock on a real data home.
#include <regex>

#include "base/dirs.h"
#include "base/hex.h"
#include "codec.h"
#include "crypto.h"
#include "records.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

// init and unlock take the profile name as typed, while keys_json and put_keys_json take the
// cleaned directory name. put_keys_json creates that directory first, so a record can be planted
// for a profile that was never initialised.
class Keys : public VaultTest {
protected:
    std::string init(std::string_view profile, std::string_view pw) {
        return ok("init_keys", args({{"profile", profile}, {"password", pw}}));
    }
    Reply unlock(std::string_view profile, std::string_view pw) {
        return call("unlock", args({{"profile", profile}, {"password", pw}}));
    }
    std::string keys_json(std::string_view cleaned) {
        return read_all(base::join_path(profile_path(cleaned), "keys.json"));
    }
    void put_keys_json(std::string_view cleaned, std::string_view text) {
        ASSERT_FALSE(fs::make_dirs(profile_path(cleaned)).has_value());
        write_all(base::join_path(profile_path(cleaned), "keys.json"), text);
    }
};

TEST_F(Keys, RecordFormat) {
    ASSERT_EQ(init("Ann", "pw"), "true");
    const std::string text = keys_json("Ann");
    // 220 bytes is the compact record. It is made of 16 for `{"master_salt":"`, 32 hex digits, 14
    // for `","ver_salt":"`, 32 digits, 20 for `","ver_ciphertext":"`, 104 digits and 2 for `"}`.
    EXPECT_EQ(text.size(), 220u);
    std::smatch m;
    // Both salts are 16 bytes and the verification blob is 52. All are lower-case hex, with the
    // members in this order and no spaces.
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex(R"re(\{"master_salt":"([0-9a-f]{32})","ver_salt":"([0-9a-f]{32})",)re"
                                            R"re("ver_ciphertext":"([0-9a-f]{104})"\})re")))
        << text;
    // The verification blob opens under the key derived from the password.
    KeyBytes key = derive_key("pw", base::hex_decode(m[1].str()).value());
    // m[1] captures master_salt and m[3] captures ver_ciphertext.
    EXPECT_EQ(decrypt_blob(base::hex_decode(m[3].str()).value(), key).value(), kVerificationText);
    // Another profile with the same password gets other salts and nonces.
    ASSERT_EQ(init("Bob", "pw"), "true");
    const std::string other = keys_json("Bob");
    // The master_salt digits start at offset 16. ver_ciphertext starts at offset 114, so the 24
    // characters from offset 100 include its first 10 digits.
    EXPECT_NE(other.substr(16, 32), text.substr(16, 32));
    EXPECT_NE(other.substr(100, 24), text.substr(100, 24));
}

TEST_F(Keys, InitCreatesTheProfileWithPrivateModes) {
    ::umask(022);
    // Under the umask 022 set above, default creation would give 0755 and 0644, so the 0700 and
    // 0600 checked below are set by the vault itself.
    ASSERT_EQ(init("Ana María!", "pw"), "true");
    // "Ana María!" cleans to "AnaMaría": the space and '!' are dropped, and the accented letter
    // stays.
    const std::string dir = profile_path("AnaMaría");
    struct stat st;
    for (const char* sub : {"", "notes", "media"}) {
        ASSERT_EQ(::stat(base::join_path(dir, sub).c_str(), &st), 0) << sub;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
    }
    for (const char* file : {"keys.json", "profile.json"}) {
        ASSERT_EQ(::stat(base::join_path(dir, file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    // profile.json keeps the name as typed rather than cleaned, with theme "light" and the other
    // settings null.
    EXPECT_EQ(read_all(base::join_path(dir, "profile.json")),
              "{\"username\":\"Ana María!\",\"avatar\":null,\"theme\":\"light\",\"trash_retention\":null,"
              "\"auto_lock_time\":null}");
    // No temporary file is left beside them.
    auto names = fs::list_dir(dir).value();
    // Sorted because the order of list_dir is not relied on.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keys.json", "media", "notes", "profile.json"}));
}

TEST_F(Keys, UnlockAcceptsOnlyTheExactPassword) {
    const std::string pw = "Pässword 1";
    ASSERT_EQ(init("Ann", pw), "true");
    ASSERT_EQ(ok("lock"), "null");
    // The wrong passwords are another case, a leading or trailing space, ä written as a followed
    // by a combining diaeresis, the empty text and a prefix. None of them is normalised or trimmed
    // into a match.
    for (const char* wrong : {"pässword 1", " Pässword 1", "Pässword 1 ", "Pa\xcc\x88ssword 1", "", "Pässword"}) {
        Reply r = unlock("Ann", wrong);
        EXPECT_FALSE(r.ok) << wrong;
        EXPECT_EQ(r.error, "Incorrect password") << wrong;
        // A failed unlock leaves the vault locked.
        EXPECT_EQ(ok("is_locked"), "true");
    }
    EXPECT_EQ(unlock("Ann", pw).value_json, "true");
    EXPECT_EQ(ok("is_locked"), "false");
    // The empty password is a password like any other.
    ASSERT_EQ(init("Empty", ""), "true");
    // A profile created with the empty password unlocks with the empty password.
    EXPECT_EQ(unlock("Empty", "").value_json, "true");
}

TEST_F(Keys, UnlockWithoutRecordAnswersFalse) {
    // A profile with no record is not an error: unlock answers false. The same happens for a
    // directory without keys.json, and no directory is created.
    EXPECT_EQ(ok("unlock", args({{"profile", "Nobody"}, {"password", "x"}})), "false");
    ASSERT_FALSE(fs::make_dirs(profile_path("Empty")).has_value());
    EXPECT_EQ(ok("unlock", args({{"profile", "Empty"}, {"password", "x"}})), "false");
    EXPECT_EQ(ok("is_locked"), "true");
    EXPECT_FALSE(path_exists(profile_path("Nobody")));
}

TEST_F(Keys, SecondInitIsRefusedAndChangesNothing) {
    ASSERT_EQ(init("My Notes", "first"), "true");
    const std::string record = keys_json("MyNotes");
    // Every spelling cleans to MyNotes, so each one names the same profile and is refused.
    for (const char* again : {"My Notes", "MyNotes", "My Notes!", " MyNotes"}) {
        EXPECT_EQ(err("init_keys", args({{"profile", again}, {"password", "second"}})), "Keys already initialized");
    }
    EXPECT_EQ(keys_json("MyNotes"), record);
    // The key of the first init is still held.
    EXPECT_EQ(ok("save_index", args({{"profile", "MyNotes"}, {"indexJson", "[1]"}})), "null");
    // After lock, the first password still opens the record and the index saved above reads back.
    ASSERT_EQ(ok("lock"), "null");
    EXPECT_EQ(unlock("MyNotes", "first").value_json, "true");
    EXPECT_EQ(ok("load_index", args({{"profile", "MyNotes"}})), "\"[1]\"");
    // Anything standing at keys.json counts as a record.
    ASSERT_FALSE(fs::make_dirs(base::join_path(profile_path("Dir"), "keys.json")).has_value());
    // A directory named keys.json also makes init_keys refuse.
    EXPECT_EQ(err("init_keys", args({{"profile", "Dir"}, {"password", "x"}})), "Keys already initialized");
}

TEST_F(Keys, InitKeepsExistingDocuments) {
    ASSERT_FALSE(fs::make_dirs(base::join_path(profile_path("Ann"), "notes")).has_value());
    write_all(base::join_path(profile_path("Ann"), "notes/old.enc"), "old bytes");
    // init_keys keeps notes already present in an existing directory.
    ASSERT_EQ(init("Ann", "pw"), "true");
    EXPECT_EQ(read_all(base::join_path(profile_path("Ann"), "notes/old.enc")), "old bytes");
}

TEST_F(Keys, RecordsWithOtherMembersOrOrderUnlock) {
    ASSERT_EQ(init("Ann", "pw"), "true");
    auto config = parse_keys_config(keys_json("Ann")).value();
    // The members are reordered, padded with whitespace, wrapped in newlines and joined by an
    // unknown member, and ver_salt holds text that is not hex. unlock still opens, so ver_salt is
    // not decoded on unlock.
    std::string reordered = "\n{ \"ver_ciphertext\" : \"" + config.ver_ciphertext +
                            "\", \"extra\": [1, {\"a\": null}]," +
                            "\"ver_salt\":\"not hex at all\", \"master_salt\":\"" + config.master_salt + "\"}\n ";
    put_keys_json("Ann", reordered);
    EXPECT_EQ(unlock("Ann", "pw").value_json, "true");
    // Upper-case hex digits read the same.
    std::string upper = config.master_salt;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An empty ver_salt is accepted as well.
    put_keys_json("Ann", "{\"master_salt\":\"" + upper + "\",\"ver_salt\":\"\",\"ver_ciphertext\":\"" +
                             config.ver_ciphertext + "\"}");
    EXPECT_EQ(unlock("Ann", "pw").value_json, "true");
}

TEST_F(Keys, DamagedRecords) {
    ASSERT_EQ(init("Ann", "pw"), "true");
    ASSERT_EQ(ok("lock"), "null");
    auto good = parse_keys_config(keys_json("Ann")).value();
    // Builds a compact record from a master salt and a verification blob, with ver_salt fixed at
    // "00".
    auto record = [](std::string ms, std::string vc) {
        return "{\"master_salt\":\"" + ms + "\",\"ver_salt\":\"00\",\"ver_ciphertext\":\"" + vc + "\"}";
    };
    std::string flipped = good.ver_ciphertext;
    // Changing hex digit 60 alters byte 30 of the blob.
    flipped[60] = flipped[60] == '0' ? '1' : '0';
    // Parser errors carry a line and column. The trailing x sits at column 191 because the record
    // is 16 + 32 + 16 + 20 + 104 + 2 = 190 characters. Hex errors come without a position, and a
    // 32-character salt containing 'g' or é fails on the digit, not the length.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"master_salt\":\"00\"", "EOF while parsing an object at line 1 column 19"},
        {"{\"master_salt\":\"00\",\"ver_ciphertext\":\"00\"}", "missing field `ver_salt` at line 1 column 42"},
        {"{\"ver_salt\":\"00\",\"ver_ciphertext\":\"00\"}", "missing field `master_salt` at line 1 column 39"},
        {"{\"master_salt\":\"00\",\"master_salt\":\"00\"}", "duplicate field `master_salt` at line 1 column 34"},
        {"{\"master_salt\":5}", "invalid type: integer `5`, expected a string at line 1 column 16"},
        {"[\"a\",\"b\",\"c\"]", "invalid type: sequence, expected struct KeysConfig at line 1 column 13"},
        {"\"x\"", "invalid type: string \"x\", expected struct KeysConfig at line 1 column 3"},
        {record(good.master_salt, good.ver_ciphertext) + "x", "trailing characters at line 1 column 191"},
        {record(good.master_salt + "0", good.ver_ciphertext), "Invalid hex length"},
        {record(good.master_salt.substr(2) + "g0", good.ver_ciphertext), "invalid digit found in string"},
        {record(good.master_salt.substr(2) + "\xc3\xa9", good.ver_ciphertext), "invalid digit found in string"},
        {record(good.master_salt, good.ver_ciphertext + "a"), "Invalid hex length"},
        {record(good.master_salt, good.ver_ciphertext.substr(0, 22)), "Incorrect password"},
        {record(good.master_salt, good.ver_ciphertext.substr(0, 24)), "Incorrect password"},
        {record(good.master_salt, good.ver_ciphertext.substr(0, 54)), "Incorrect password"},
        {record(good.master_salt, flipped), "Incorrect password"},
        {record("00" + good.master_salt.substr(2), good.ver_ciphertext), "Incorrect password"},
        {"\xff\xfe", "stream did not contain valid UTF-8"},
    };
    // Blobs cut to 11, 12 or 27 bytes, a flipped digit and a changed salt all end as Incorrect
    // password, and every case leaves the vault locked.
    for (const auto& c : cases) {
        put_keys_json("Ann", c.text);
        Reply r = unlock("Ann", "pw");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(ok("is_locked"), "true");
    }
}

TEST_F(Keys, UnreadableRecordIsAnErrorNotMissing) {
    ASSERT_FALSE(fs::make_dirs(profile_path("Loop")).has_value());
    const std::string keys = base::join_path(profile_path("Loop"), "keys.json");
    ASSERT_EQ(::symlink("keys.json", keys.c_str()), 0);  // a link to itself
    // Unlike an absent record, a record that cannot be examined is an error for both unlock and
    // init_keys, reported as ELOOP.
    EXPECT_EQ(err("unlock", args({{"profile", "Loop"}, {"password", "x"}})),
              "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(err("init_keys", args({{"profile", "Loop"}, {"password", "x"}})),
              "Too many levels of symbolic links (os error 40)");
    // A directory at keys.json is EISDIR for unlock, while init_keys treats it as an existing
    // record.
    ASSERT_FALSE(fs::make_dirs(base::join_path(profile_path("Dir"), "keys.json")).has_value());
    EXPECT_EQ(err("unlock", args({{"profile", "Dir"}, {"password", "x"}})), "Is a directory (os error 21)");
}

// A failure while making the document folders leaves no key record, so the
// profile never exists in a state where it cannot save.
TEST_F(Keys, FolderFailureLeavesNoRecordAndNoKey) {
    for (const char* folder : {"/notes", "/media"}) {
        // The hook is given each operation name and path. It returns ENOSPC for a mkdir whose path
        // ends in the folder and 0 for everything else.
        fs::testing::set_fault_hook([&](const char* op, const std::string& path) {
            return std::string_view(op) == "mkdir" && path.ends_with(folder) ? ENOSPC : 0;
        });
        EXPECT_EQ(err("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})),
                  "No space left on device (os error 28)");
        // The hook is cleared before the checks so that they run without faults.
        fs::testing::set_fault_hook(nullptr);
        EXPECT_FALSE(path_exists(base::join_path(profile_path("Ann"), "keys.json")));
        EXPECT_EQ(ok("is_locked"), "true");
    }
    // With the faults gone, init succeeds, so the failed attempts left nothing behind that counts
    // as an existing record.
    EXPECT_EQ(init("Ann", "pw"), "true");
}

TEST_F(Keys, FailedRecordWriteLeavesNoRecordAndKeepsHeldKey) {
    ASSERT_EQ(init("Bob", "b"), "true");
    // Only writes to a path containing keys.json fail, so the folders are made and Bob's held key
    // is not touched.
    fs::testing::set_fault_hook([](const char* op, const std::string& path) {
        return std::string_view(op) == "write" && path.find("keys.json") != std::string::npos ? ENOSPC : 0;
    });
    EXPECT_EQ(err("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})),
              "No space left on device (os error 28)");
    fs::testing::set_fault_hook(nullptr);
    EXPECT_FALSE(path_exists(base::join_path(profile_path("Ann"), "keys.json")));
    EXPECT_EQ(fs::list_dir(profile_path("Ann")).value().size(), 2u);  // notes, media; no temporary file
    // Bob's commands still work, so the failed init did not take the held key.
    EXPECT_EQ(ok("load_index", args({{"profile", "Bob"}})), "\"[]\"");
    // Retrying works: the failed attempt left nothing in the way.
    EXPECT_EQ(init("Ann", "pw"), "true");
}

TEST_F(Keys, ProfileRecordFailureIsIgnored) {
    fs::testing::set_fault_hook([](const char* op, const std::string& path) {
        // Creating profile.json fails with EIO.
        return std::string_view(op) == "create" && path.find("profile.json") != std::string::npos ? EIO : 0;
    });
    // init_keys still succeeds and unlocks the vault; the settings file is simply absent.
    EXPECT_EQ(init("Ann", "pw"), "true");
    fs::testing::set_fault_hook(nullptr);
    EXPECT_FALSE(path_exists(base::join_path(profile_path("Ann"), "profile.json")));
    EXPECT_EQ(ok("is_locked"), "false");
}

}  // namespace
}  // namespace tisko::vault::test
