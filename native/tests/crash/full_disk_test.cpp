// The vault on a real, small file system that is full (no free blocks, or no
// free inodes): every save fails with the system's text, the stored content
// stays as it was, nothing is left behind, and once there is room again every
// save works.
#include <fcntl.h>
#include <sys/mount.h>

#include <cstring>

#include "crash_support.h"
#include "base/syserr.h"

namespace tisko::vault::crash {
namespace {

// The exact text the vault's replies are compared against when the file system has no room
// (ENOSPC, error number 28); matching is whole-string, so a different wording or prefix fails the
// test.
constexpr const char* kNoSpace = "No space left on device (os error 28)";

// Owns the tmpfs mount for one test case: the destructor detaches the mount, even if something
// still holds it open, and then removes the mount point and its parent, with errors ignored
// through the error_code so cleanup never throws.
struct Mount {
    std::string at;
    bool mounted = false;
    ~Mount() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
        std::error_code ec;
        stdfs::remove(at, ec);
        stdfs::remove(stdfs::path(at).parent_path(), ec);  // only once empty
    }
};

// Fills what is left: one file of blocks until ENOSPC, or empty files until
// no inode is left. Answers the paths it made.
std::vector<std::string> fill(const std::string& dir, bool inodes) {
    // With inodes false, one file grows in 4096-byte writes until write returns 0 or -1, which on
    // a full tmpfs is ENOSPC. With inodes true, empty files are created with O_EXCL until open
    // fails, so each new name takes one inode. Returning no paths only happens when the first open
    // fails, which the caller asserts against.
    std::vector<std::string> made;
    if (!inodes) {
        const std::string path = dir + "/filler";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return made;
        made.push_back(path);
        std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {}
        ::close(fd);
        return made;
    }
    for (int i = 0;; ++i) {
        const std::string path = dir + "/f" + std::to_string(i);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) break;
        ::close(fd);
        made.push_back(path);
    }
    return made;
}

// The bool parameter picks what runs out: false fills the free blocks, true uses up the free
// inodes.
class FullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(FullDisk, SavesFailWithTheSystemsTextAndOldContentStays) {
    const bool inodes = GetParam();
    // Each case gets its own mount point, so the two parameter values never share a file system.
    Mount mnt{scratch_root() + (inodes ? "/no-inodes" : "/no-blocks")};
    stdfs::create_directories(mnt.at);
    // 1 MiB leaves few blocks to fill. With 4 MiB and 64 inodes, blocks stay free and the inode
    // count is what runs out.
    const char* options = inodes ? "size=4m,nr_inodes=64" : "size=1m";
    // Mounting needs privileges, so without them the case is skipped rather than failed.
    if (::mount("tmpfs", mnt.at.c_str(), "tmpfs", 0, options) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << base::system_error_text(errno);
    mnt.mounted = true;
    ::setenv("XDG_DATA_HOME", mnt.at.c_str(), 1);

    // XDG_DATA_HOME was pointed at the mount just before, so the vault's files for this AppState
    // land on the small tmpfs. Later checks look below mnt.at plus kAppId.
    AppState state;
    auto call = [&](std::string_view name, const std::string& a) { return run_command(state, name, a); };
    // Everything up to the fill must succeed, because it sets up the content that the failed saves
    // must leave untouched.
    ASSERT_TRUE(call("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})).ok);
    // The map keyed by item name is what expect_contents later compares the restarted vault
    // against, after all the failed saves.
    Contents stored = {
        {"note:note_1", note_text(1, 0, 20000)},
        {"index", R"([{"id":"note_1","title":"One"}])"},
        {"tasks", R"([{"id":"group_1","title":"Home","subtasks":[]}])"},
        {"media:file_1", picture_bytes(1, 0, 50000)},
    };
    ASSERT_TRUE(
        call("save_note", args({{"profile", "Ann"}, {"noteId", "note_1"}, {"noteJson", stored["note:note_1"]}})).ok);
    ASSERT_TRUE(call("save_index", args({{"profile", "Ann"}, {"indexJson", stored["index"]}})).ok);
    ASSERT_TRUE(call("save_tasks", args({{"profile", "Ann"}, {"tasksJson", stored["tasks"]}})).ok);
    ASSERT_TRUE(call("save_media", args({{"profile", "Ann"},
                                         {"mediaId", "file_1"},
                                         {"mediaBytesB64", base64_encode(stored["media:file_1"])}}))
                    .ok);
    const std::string info_before =
        R"({"username":"Ann","avatar":null,"theme":"dark","trash_retention":30,"auto_lock_time":5})";
    ASSERT_TRUE(call("save_profile_info", R"({"profile":"Ann","info":)" + info_before + "}").ok);
    // The loaded form is kept rather than info_before, so the later comparison is against what the
    // vault itself answers, whatever normalising it does.
    Reply info_stored = call("load_profile_info", args({{"profile", "Ann"}}));
    ASSERT_TRUE(info_stored.ok);

    // Filling comes only after the setup saves, so those had room. From here on, any write that
    // needs a new block or inode fails.
    const auto filler = fill(mnt.at, inodes);
    ASSERT_FALSE(filler.empty());

    const std::string big = note_text(1, 1, 30000);
    const std::string avatar = "data:image/png;base64," + base64_encode(picture_bytes(3, 3, 30000));
    struct Save {
        const char* what;
        std::string command, arguments;
    };
    // Each save would need new space. The index and tasks are JSON arrays padded with 20000
    // spaces, and the avatar carries about 30000 picture bytes, so none of them fits in leftover
    // room.
    const std::vector<Save> saves = {
        {"overwrite a note", "save_note", args({{"profile", "Ann"}, {"noteId", "note_1"}, {"noteJson", big}})},
        {"new note", "save_note", args({{"profile", "Ann"}, {"noteId", "note_2"}, {"noteJson", big}})},
        {"index", "save_index", args({{"profile", "Ann"}, {"indexJson", "[" + std::string(20000, ' ') + "]"}})},
        {"tasks", "save_tasks", args({{"profile", "Ann"}, {"tasksJson", "[" + std::string(20000, ' ') + "]"}})},
        {"picture", "save_media",
         args({{"profile", "Ann"},
               {"mediaId", "file_1"},
               {"mediaBytesB64", base64_encode(picture_bytes(1, 1, 60000))}})},
        {"profile info", "save_profile_info",
         R"({"profile":"Ann","info":{"username":"Ann","avatar":")" + avatar + R"(","theme":"light"}})"},
        {"password change", "change_password", args({{"profile", "Ann"}, {"newPassword", "new"}})},
        {"another profile", "init_keys", args({{"profile", "Bob"}, {"password", "bob"}})},
    };
    // Every save must both fail and report exactly the system's no-space text, not a wrapped or
    // generic message.
    for (const Save& s : saves) {
        Reply r = call(s.command, s.arguments);
        EXPECT_FALSE(r.ok) << s.what << " succeeded on a full file system";
        EXPECT_EQ(r.error, kNoSpace) << s.what;
    }

    // A restarted program finds everything as it was, and nothing left over.
    for (const auto& f : files_below(mnt.at + "/" + kAppId))
        EXPECT_FALSE(f.ends_with(".tmp") || f.ends_with(".pwnew") || f.ends_with("note_2.enc")) << f;
    {
        // The old password "pw" must still unlock, which shows that the failed change_password
        // left the keys as they were.
        Restarted r(mnt.at, "Ann");
        ASSERT_EQ(r.unlock_with_one_of({"pw", "new"}), "pw");
        r.expect_whole();
        r.expect_contents(stored);
        EXPECT_EQ(r.call("load_profile_info", {{"profile", "Ann"}}).value_json, info_stored.value_json);
        // The failed init_keys for Bob must leave no keys behind that a restart would pick up.
        EXPECT_EQ(r.call("has_keys", {{"profile", "Bob"}}).value_json, "false");
    }

    // With room again, every save goes through.
    for (const auto& f : filler) ::unlink(f.c_str());
    // Replayed in the same order. change_password runs here, so from now on only "new" unlocks.
    for (const Save& s : saves) {
        Reply r = call(s.command, s.arguments);
        EXPECT_TRUE(r.ok) << s.what << " with room again: " << r.error;
    }
    Restarted r(mnt.at, "Ann");
    ASSERT_EQ(r.unlock_with_one_of({"new"}), "new");
    r.expect_whole();
    // note_1 now holds the big text from the first save, and note_2 exists with the same text.
    EXPECT_EQ(r.read_item("note:note_1"), big);
    EXPECT_EQ(r.read_item("note:note_2"), big);
}

// The third argument names the two cases, so false appears as NoFreeBlocks and true as
// NoFreeInodes.
INSTANTIATE_TEST_SUITE_P(Crash, FullDisk, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("NoFreeInodes") : std::string("NoFreeBlocks");
});

}  // namespace
}  // namespace tisko::vault::crash
