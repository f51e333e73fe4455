// Password change: every document re-sealed under the new key, and a change
// cut off at any instant (a reported failure or a crash) leaves each file
// opening under exactly the password keys.json accepts.
#include <sys/wait.h>

#include <algorithm>
#include <map>

#include "base/dirs.h"
#include "base/hex.h"
#include "codec.h"
#include "crypto.h"
#include "records.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

class PasswordChange : public VaultTest {
protected:
    void SetUp() override {
        VaultTest::SetUp();
        ASSERT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "old"}})), "true");
        dir_ = profile_path("Ann");
    }
    Reply change(std::string_view pw) {
        return call("change_password", args({{"profile", "Ann"}, {"newPassword", pw}}));
    }
    Reply unlock(std::string_view pw) { return call("unlock", args({{"profile", "Ann"}, {"password", pw}})); }
    KeyBytes key_of(std::string_view pw) {
        auto config = parse_keys_config(read_all(base::join_path(dir_, "keys.json"))).value();
        return derive_key(pw, base::hex_decode(config.master_salt).value());
    }
    // Every file name in the profile, folders included, relative to it.
    std::vector<std::string> tree() {
        std::vector<std::string> out;
        for (const char* sub : {"", "notes", "media"}) {
            auto names = fs::list_dir(*sub ? base::join_path(dir_, sub) : dir_);
            if (!names) continue;
            for (const auto& n : *names) out.push_back(*sub ? std::string(sub) + "/" + n : n);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dir_;
};

// The documents of a small profile, and what each must read back as.
struct Fixture {
    std::map<std::string, std::string> notes = {{"note_1", "# First\n\nZoë 😀"},
                                                {"note_2", ""},
                                                {"a.b", "dotted id"},
                                                // "<id>.enc" at the file-name limit, and just below the length where
                                                // "<id>.enc" and a suffix no longer fit in one name.
                                                {std::string(251, 'L'), "longest id"},
                                                {std::string(246, 'l'), "long id"}};
    std::map<std::string, std::string> media = {
        {"file_1", "iVBORw0KGgo="}, {"file_2", "AAECAwQ="}, {std::string(251, 'M'), "AAEC"}};
    std::string index = "[{\"id\":\"note_1\"}]";
    std::string tasks = "[{\"id\":\"group_1\"}]";
    std::string odd_name = std::string("odd\xff") + ".enc";  // not UTF-8
    std::string odd_text = "bytes under an odd name";
};

class PasswordChangeFixture : public PasswordChange {
protected:
    void SetUp() override {
        PasswordChange::SetUp();
        for (auto& [id, text] : fx_.notes)
            ASSERT_EQ(ok("save_note", args({{"profile", "Ann"}, {"noteId", id}, {"noteJson", text}})), "null");
        for (auto& [id, b64] : fx_.media)
            ASSERT_EQ(ok("save_media", args({{"profile", "Ann"}, {"mediaId", id}, {"mediaBytesB64", b64}})), "null");
        ASSERT_EQ(ok("save_index", args({{"profile", "Ann"}, {"indexJson", fx_.index}})), "null");
        ASSERT_EQ(ok("save_tasks", args({{"profile", "Ann"}, {"tasksJson", fx_.tasks}})), "null");
        write_all(base::join_path(dir_, "notes/" + fx_.odd_name), encrypt_blob(fx_.odd_text, key_of("old")).value());
        // Files the change leaves alone.
        KeyBytes other{};
        foreign_ = encrypt_blob("not under this profile's key", other).value();
        write_all(base::join_path(dir_, "notes/foreign.enc"), foreign_);
        write_all(base::join_path(dir_, "notes/keep.ENC"), "upper-case extension");
        write_all(base::join_path(dir_, "notes/keep.enc.bak"), "backup");
        write_all(base::join_path(dir_, "notes/.enc"), "no extension");
        ASSERT_FALSE(fs::make_dirs(base::join_path(dir_, "notes/x.enc")).has_value());
    }

    // Which password keys.json accepts, after recovery by unlock.
    std::string accepted_password(const std::string& a, const std::string& b) {
        EXPECT_EQ(ok("lock"), "null");
        Reply ra = unlock(a);
        if (ra.ok && ra.value_json == "true") {
            EXPECT_EQ(ok("lock"), "null");
            EXPECT_EQ(unlock(b).error, "Incorrect password");
            EXPECT_EQ(unlock(a).value_json, "true");
            return a;
        }
        EXPECT_EQ(ra.error, "Incorrect password");
        EXPECT_EQ(unlock(b).value_json, "true");
        return b;
    }

    // Everything reads back through the commands and, on disk, every
    // re-sealed file opens under the key of the accepted password only.
    void expect_whole_under(const std::string& pw, const std::string& other_pw) {
        for (auto& [id, text] : fx_.notes)
            EXPECT_EQ(ok("load_note", args({{"profile", "Ann"}, {"noteId", id}})), jstr(text)) << id;
        for (auto& [id, b64] : fx_.media)
            EXPECT_EQ(ok("load_media", args({{"profile", "Ann"}, {"mediaId", id}})), jstr(b64)) << id;
        EXPECT_EQ(ok("load_index", args({{"profile", "Ann"}})), jstr(fx_.index));
        EXPECT_EQ(ok("load_tasks", args({{"profile", "Ann"}})), jstr(fx_.tasks));
        const KeyBytes good = key_of(pw);
        const KeyBytes bad = key_of(other_pw);
        std::vector<std::string> sealed = {"index.enc", "tasks.enc", "notes/" + fx_.odd_name};
        for (auto& [id, _] : fx_.notes) sealed.push_back("notes/" + id + ".enc");
        for (auto& [id, _] : fx_.media) sealed.push_back("media/" + id + ".enc");
        for (const auto& f : sealed) {
            std::string blob = read_all(base::join_path(dir_, f));
            EXPECT_TRUE(decrypt_blob(blob, good).ok()) << f;
            EXPECT_FALSE(decrypt_blob(blob, bad).ok()) << f;
        }
        EXPECT_EQ(decrypt_blob(read_all(base::join_path(dir_, "notes/" + fx_.odd_name)), good).value(), fx_.odd_text);
        EXPECT_EQ(read_all(base::join_path(dir_, "notes/foreign.enc")), foreign_);
        EXPECT_EQ(read_all(base::join_path(dir_, "notes/keep.enc.bak")), "backup");
        // Nothing staged or temporary is left behind.
        for (const auto& f : tree())
            EXPECT_FALSE(f.ends_with(".pwnew") || f.ends_with(".pwn") || f.ends_with(".tmp")) << f;
    }

    void snapshot() {
        snap_ = base::join_path(home_, "snapshot");
        ASSERT_EQ(std::system(("rm -rf '" + snap_ + "' && cp -a '" + dir_ + "' '" + snap_ + "'").c_str()), 0);
    }
    void restore() {
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && cp -a '" + snap_ + "' '" + dir_ + "'").c_str()), 0);
    }

    Fixture fx_;
    std::string foreign_;
    std::string snap_;
};

TEST_F(PasswordChangeFixture, ReSealsEverythingAndHoldsTheNewKey) {
    const std::string old_keys = read_all(base::join_path(dir_, "keys.json"));
    std::map<std::string, std::string> before;
    for (const auto& f : tree()) {
        struct stat st;
        if (::stat(base::join_path(dir_, f).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            before[f] = read_all(base::join_path(dir_, f));
    }
    ::testing::internal::CaptureStderr();
    Reply r = change("new");
    std::string stderr_text = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value_json, "null");
    EXPECT_EQ(stderr_text, "Skipping note decrypt error: " + std::string(kCipherFailure) + "\n");
    // Usable at once, without a new unlock.
    expect_whole_under("new", "old");
    const std::string new_keys = read_all(base::join_path(dir_, "keys.json"));
    EXPECT_EQ(new_keys.size(), 220u);
    EXPECT_NE(new_keys.substr(16, 32), old_keys.substr(16, 32));  // master_salt
    EXPECT_NE(new_keys.substr(62, 32), old_keys.substr(62, 32));  // ver_salt
    // Every re-sealed file has a new nonce; the others are untouched.
    for (const char* f : {"index.enc", "tasks.enc", "notes/note_1.enc", "media/file_1.enc"})
        EXPECT_NE(read_all(base::join_path(dir_, f)).substr(0, 12), before[f].substr(0, 12)) << f;
    for (const char* f : {"notes/keep.ENC", "notes/.enc", "notes/foreign.enc"})
        EXPECT_EQ(read_all(base::join_path(dir_, f)), before[f]) << f;
    EXPECT_EQ(accepted_password("old", "new"), "new");
    // The empty password is accepted as well.
    ASSERT_EQ(change("").value_json, "null");
    EXPECT_EQ(accepted_password("", "new"), "");
    expect_whole_under("", "new");
}

TEST_F(PasswordChange, ProfileWithoutDocumentsGetsEmptyOnes) {
    ASSERT_FALSE(fs::remove_tree(base::join_path(dir_, "notes")).has_value());
    ASSERT_FALSE(fs::remove_tree(base::join_path(dir_, "media")).has_value());
    ASSERT_EQ(change("new").value_json, "null");
    EXPECT_EQ(tree(), (std::vector<std::string>{"index.enc", "keys.json", "profile.json", "tasks.enc"}));
    EXPECT_EQ(decrypt_blob(read_all(base::join_path(dir_, "index.enc")), key_of("new")).value(), "[]");
    EXPECT_EQ(decrypt_blob(read_all(base::join_path(dir_, "tasks.enc")), key_of("new")).value(), "[]");
}

TEST_F(PasswordChange, RefusalsWriteNothing) {
    EXPECT_EQ(ok("lock"), "null");
    EXPECT_EQ(change("new").error, "App is locked");
    ASSERT_EQ(unlock("old").value_json, "true");
    // An index that does not open under the held key.
    write_all(base::join_path(dir_, "index.enc"), encrypt_blob("[]", KeyBytes{}).value());
    auto before = tree();
    const std::string keys = read_all(base::join_path(dir_, "keys.json"));
    EXPECT_EQ(change("new").error, kCipherFailure);
    write_all(base::join_path(dir_, "index.enc"), "short");
    EXPECT_EQ(change("new").error, "Ciphertext too short");
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(read_all(base::join_path(dir_, "keys.json")), keys);
    ASSERT_FALSE(fs::remove_file(base::join_path(dir_, "index.enc")).has_value());
    // The held key must open this profile's key record: here the record was
    // replaced by one of another password behind the program's back.
    AppState other;
    {
        Reply rr;
        CommandContext ctx{other, kAppId};
        ASSERT_TRUE(dispatch_command(ctx, "init_keys", args({{"profile", "Bob"}, {"password", "b"}}), rr));
    }
    write_all(base::join_path(dir_, "keys.json"), read_all(base::join_path(profile_path("Bob"), "keys.json")));
    EXPECT_EQ(change("new").error, kCipherFailure);
    EXPECT_FALSE(path_exists(base::join_path(dir_, "index.enc")));
}

// A failure reported at any step: before the commit the old password and
// key stay in force, after it the new ones; never a mixture.
TEST_F(PasswordChangeFixture, ReportedFailureAtEveryStep) {
    snapshot();
    for (int step = 1;; ++step) {
        restore();
        ASSERT_EQ(ok("lock"), "null");
        ASSERT_EQ(unlock("old").value_json, "true");
        int seen = 0;
        fs::testing::set_fault_hook([&](const char*, const std::string&) { return ++seen == step ? EIO : 0; });
        ::testing::internal::CaptureStderr();
        Reply r = change("new");
        ::testing::internal::GetCapturedStderr();
        fs::testing::set_fault_hook(nullptr);
        const bool reached = seen >= step;
        // Documents saved right after the command go under the held key,
        // which must be the one keys.json accepts.
        ASSERT_EQ(ok("save_note", args({{"profile", "Ann"}, {"noteId", "after"}, {"noteJson", "typed later"}})),
                  "null");
        const std::string pw = r.ok ? "new" : "old";
        if (!r.ok) {
            EXPECT_EQ(r.error, "Input/output error (os error 5)") << step;
        }
        EXPECT_EQ(accepted_password("old", "new"), pw) << step;
        expect_whole_under(pw, pw == "old" ? "new" : "old");
        EXPECT_EQ(ok("load_note", args({{"profile", "Ann"}, {"noteId", "after"}})), "\"typed later\"") << step;
        ASSERT_EQ(ok("delete_note_file", args({{"profile", "Ann"}, {"noteId", "after"}})), "null");
        if (!reached) break;
        ASSERT_LT(step, 500);
    }
}

// A crash at any step, stood for by ending a forked child at that step:
// the next unlock finishes or undoes the change.
TEST_F(PasswordChangeFixture, CrashAtEveryStepIsRecovered) {
    snapshot();
    int completed_at = 0;
    for (int step = 1; completed_at == 0; ++step) {
        ASSERT_LT(step, 500);
        restore();
        ASSERT_EQ(ok("lock"), "null");
        ASSERT_EQ(unlock("old").value_json, "true");
        std::fflush(nullptr);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int seen = 0;
            fs::testing::set_fault_hook([&](const char*, const std::string&) {
                if (++seen == step) ::_exit(0);
                return 0;
            });
            ::freopen("/dev/null", "w", stderr);
            Reply r = change("new");
            ::_exit(r.ok ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3) completed_at = step;
        ASSERT_NE(WEXITSTATUS(status), 4) << step;
        const std::string pw = accepted_password("old", "new");
        expect_whole_under(pw, pw == "old" ? "new" : "old");
        if (HasFailure()) {
            ADD_FAILURE() << "after a crash at step " << step;
            return;
        }
    }
    // The change has many steps; each one was a crash point above.
    EXPECT_GT(completed_at, 20);
}

// A staged copy left by an unfinished change never overwrites what the user
// saved since.
TEST_F(PasswordChangeFixture, StagedCopyNeverOverwritesANewerSave) {
    // Every rename after the commit fails: the change is in force, the
    // re-sealed copies wait beside the originals.
    bool committed = false;
    fs::testing::set_fault_hook([&](const char* op, const std::string& path) {
        if (std::string_view(op) != "rename") return 0;
        if (path.ends_with("/keys.json")) {
            committed = true;
            return 0;
        }
        return committed ? EIO : 0;
    });
    ::testing::internal::CaptureStderr();
    Reply r = change("new");
    ::testing::internal::GetCapturedStderr();
    fs::testing::set_fault_hook(nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(path_exists(base::join_path(dir_, "notes/note_1.enc.pwnew")));
    ASSERT_EQ(ok("save_note", args({{"profile", "Ann"}, {"noteId", "note_1"}, {"noteJson", "edited"}})), "null");
    fx_.notes["note_1"] = "edited";
    EXPECT_EQ(accepted_password("old", "new"), "new");
    expect_whole_under("new", "old");
}

}  // namespace
}  // namespace tisko::vault::test
