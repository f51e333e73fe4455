// Crash-safe writes: an interrupted or failed write leaves the old file.
#include <sys/mount.h>

#include <clocale>

#include "base/dirs.h"
#include "base/syserr.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

class Storage : public VaultTest {};

TEST_F(Storage, EveryFailingStepLeavesTheOldFileWhole) {
    const std::string dir = base::join_path(home_, "w");
    ASSERT_FALSE(fs::make_dirs(dir).has_value());
    const std::string path = base::join_path(dir, "index.enc");
    ASSERT_FALSE(fs::write_file(path, "old content").has_value());
    const std::string fresh(200000, 'n');
    for (const char* step : {"create", "write", "sync", "rename"}) {
        fs::testing::set_fault_hook(
            [&](const char* op, const std::string&) { return std::string_view(op) == step ? EIO : 0; });
        Status s = fs::write_file(path, fresh);
        fs::testing::set_fault_hook(nullptr);
        ASSERT_TRUE(s.has_value()) << step;
        EXPECT_EQ(*s, "Input/output error (os error 5)") << step;
        EXPECT_EQ(read_all(path), "old content") << step;
        EXPECT_EQ(fs::list_dir(dir).value(), std::vector<std::string>{"index.enc"}) << step;
    }
    ASSERT_FALSE(fs::write_file(path, fresh).has_value());
    EXPECT_TRUE(read_all(path) == fresh);
}

TEST_F(Storage, ZeroLengthWriteIsReported) {
    // A device that accepts nothing: /dev/full answers ENOSPC, which is the
    // system's text; the fixed text stands for a write of zero bytes.
    const std::string dir = base::join_path(home_, "w");
    ASSERT_FALSE(fs::make_dirs(dir).has_value());
    EXPECT_EQ(fs::write_file(base::join_path(dir, "missing/x.enc"), "x").value_or(""),
              "No such file or directory (os error 2)");
    EXPECT_EQ(fs::write_unsynced("/dev/full", "x").value_or(""), "No space left on device (os error 28)");
}

// A real, tiny, full file system: a save that does not fit fails with the
// system's text and leaves the stored note as it was.
TEST_F(Storage, FullFileSystemKeepsTheStoredNote) {
    const std::string mnt = base::join_path(home_, "small");
    ASSERT_FALSE(fs::make_dirs(mnt).has_value());
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << base::system_error_text(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};
    ::setenv("XDG_DATA_HOME", mnt.c_str(), 1);
    ASSERT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})), "true");
    const std::string first(150000, 'a');
    ASSERT_EQ(ok("save_note", args({{"profile", "Ann"}, {"noteId", "n1"}, {"noteJson", first}})), "null");
    const std::string second(200000, 'b');
    EXPECT_EQ(err("save_note", args({{"profile", "Ann"}, {"noteId", "n1"}, {"noteJson", second}})),
              "No space left on device (os error 28)");
    EXPECT_TRUE(ok("load_note", args({{"profile", "Ann"}, {"noteId", "n1"}})) == jstr(first));
    EXPECT_EQ(fs::list_dir(base::join_path(mnt, "com.tisko.notes/profiles/Ann/notes")).value(),
              std::vector<std::string>{"n1.enc"});
    // The key record too: a password change that does not fit leaves the
    // old password in force.
    EXPECT_EQ(err("change_password", args({{"profile", "Ann"}, {"newPassword", "new"}})),
              "No space left on device (os error 28)");
    EXPECT_EQ(fs::list_dir(base::join_path(mnt, "com.tisko.notes/profiles/Ann/notes")).value(),
              std::vector<std::string>{"n1.enc"});
    const auto names = fs::list_dir(base::join_path(mnt, "com.tisko.notes/profiles/Ann")).value();
    for (const auto& name : names) EXPECT_FALSE(name.ends_with(".pwnew") || name.ends_with(".tmp")) << name;
    ASSERT_EQ(ok("lock"), "null");
    EXPECT_EQ(ok("unlock", args({{"profile", "Ann"}, {"password", "pw"}})), "true");
    EXPECT_TRUE(ok("load_note", args({{"profile", "Ann"}, {"noteId", "n1"}})) == jstr(first));
}

}  // namespace
}  // namespace tisko::vault::test
