// Profiles as wholes: listing, deleting, has_keys, and the move of the older
// one-profile layout.
#include <algorithm>
#include <map>

#include "base/dirs.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

class Profiles : public VaultTest {
protected:
    // Parses the list_profiles answer as a JSON array of strings and sorts it, so comparisons do
    // not depend on the order the listing returns.
    std::vector<std::string> listed() {
        std::string answer = ok("list_profiles");
        std::vector<std::string> names;
        json::Reader r(answer);
        bool first = true, end = false;
        EXPECT_TRUE(r.begin_array());
        // Ends once next_element fails or reports the end of the array.
        while (r.next_element(first, end) && !end) {
            std::string name;
            EXPECT_TRUE(r.read_string(name));
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // An empty optional from make_dirs means success.
    void make(const std::string& path) { ASSERT_FALSE(fs::make_dirs(path).has_value()); }
};

TEST_F(Profiles, FreshInstallationListsNothingAndCreatesNothing) {
    EXPECT_EQ(ok("list_profiles"), "[]");
    // Listing with no data directory answers [] and creates none.
    EXPECT_FALSE(path_exists(base()));
}

TEST_F(Profiles, ListingFixture) {
    const std::string profiles = base::join_path(base(), "profiles");
    make(base::join_path(profiles, "MyNotes"));
    make(base::join_path(profiles, "with space"));
    // A plain file is not a profile and must not be listed.
    write_all(base::join_path(profiles, "plain-file"), "x");
    // A link pointing nowhere is not listed.
    ASSERT_EQ(::symlink("/nowhere/at/all", base::join_path(profiles, "dangling").c_str()), 0);
    make(base::join_path(home_, "elsewhere"));
    // A link to a directory counts as a profile and is listed as "linked".
    ASSERT_EQ(::symlink(base::join_path(home_, "elsewhere").c_str(), base::join_path(profiles, "linked").c_str()), 0);
    // A link to a regular file is not listed; its target is written just below.
    ASSERT_EQ(::symlink(base::join_path(home_, "elsewhere/file").c_str(), base::join_path(profiles, "to-file").c_str()),
              0);
    write_all(base::join_path(home_, "elsewhere/file"), "x");
    // A directory whose name is not UTF-8 is left out of the listing.
    make(base::join_path(profiles,
                         "bad\xff"
                         "name"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"MyNotes", "linked", "with space"}));
}

TEST_F(Profiles, ProfilesDirectoryThatIsAFileIsAnError) {
    make(base());
    write_all(base::join_path(base(), "profiles"), "x");
    // A file where the profiles folder belongs is an error, not an empty listing.
    EXPECT_EQ(err("list_profiles"), "Not a directory (os error 20)");
}

TEST_F(Profiles, HasKeysAndDelete) {
    // has_keys cleans the name, so "My Notes!" asks about "MyNotes".
    EXPECT_EQ(ok("has_keys", args({{"profile", "My Notes!"}})), "false");
    ASSERT_EQ(ok("init_keys", args({{"profile", "MyNotes"}, {"password", "pw"}})), "true");
    EXPECT_EQ(ok("has_keys", args({{"profile", "My Notes!"}})), "true");
    EXPECT_EQ(ok("has_keys", args({{"profile", "MyNotes"}})), "true");
    ASSERT_EQ(ok("init_keys", args({{"profile", "Other"}, {"password", "pw"}})), "true");
    ASSERT_EQ(ok("save_note", args({{"profile", "Other"}, {"noteId", "n"}, {"noteJson", "x"}})), "null");
    // Deleting another profile removes it whole and keeps the held key.
    EXPECT_EQ(ok("delete_profile", args({{"profile", "My Notes"}})), "null");
    EXPECT_FALSE(path_exists(profile_path("MyNotes")));
    // init_keys left Other's key held, and deleting a different profile does not drop it.
    EXPECT_EQ(ok("is_locked"), "false");
    EXPECT_EQ(ok("load_note", args({{"profile", "Other"}, {"noteId", "n"}})), "\"x\"");
    // Deleting a profile that does not exist succeeds.
    EXPECT_EQ(ok("delete_profile", args({{"profile", "Nobody"}})), "null");
    EXPECT_EQ(err("delete_profile", args({{"profile", "?!"}})), "Invalid profile name");
    EXPECT_EQ(listed(), std::vector<std::string>{"Other"});
    // A profile that is a link: only the link goes.
    make(base::join_path(home_, "target/notes"));
    write_all(base::join_path(home_, "target/notes/keep.enc"), "keep");
    // "Linked" is a link to a folder outside the profiles directory.
    ASSERT_EQ(::symlink(base::join_path(home_, "target").c_str(), profile_path("Linked").c_str()), 0);
    EXPECT_EQ(ok("delete_profile", args({{"profile", "Linked"}})), "null");
    EXPECT_FALSE(path_exists(profile_path("Linked")));
    // Deleting removed only the link; the target's files remain.
    EXPECT_EQ(read_all(base::join_path(home_, "target/notes/keep.enc")), "keep");
}

// Builds the older one-profile layout and checks a moved vault still opens with its old password.
class Migration : public Profiles {
protected:
    // The older layout, made by this program's own commands: a profile
    // created normally, then its files laid out directly in the data
    // directory, as the older version kept them.
    void make_legacy(bool with_notes = true, bool with_media = true) {
        ASSERT_EQ(ok("init_keys", args({{"profile", "Legacy"}, {"password", "old pw"}})), "true");
        ASSERT_EQ(ok("save_note", args({{"profile", "Legacy"}, {"noteId", "n1"}, {"noteJson", "first note"}})), "null");
        ASSERT_EQ(ok("save_media", args({{"profile", "Legacy"}, {"mediaId", "m1"}, {"mediaBytesB64", "iVBORw=="}})),
                  "null");
        ASSERT_EQ(ok("save_index", args({{"profile", "Legacy"}, {"indexJson", "[\"idx\"]"}})), "null");
        ASSERT_EQ(ok("save_tasks", args({{"profile", "Legacy"}, {"tasksJson", "[\"tasks\"]"}})), "null");
        // Locked first, so no key of "Legacy" is held when its files move.
        ASSERT_EQ(ok("lock"), "null");
        const std::string from = profile_path("Legacy");
        for (const char* name : {"keys.json", "index.enc", "tasks.enc"})
            ASSERT_FALSE(fs::rename_path(base::join_path(from, name), base::join_path(base(), name)).has_value());
        if (with_notes) {
            ASSERT_FALSE(fs::rename_path(base::join_path(from, "notes"), base::join_path(base(), "notes")).has_value());
        }
        if (with_media) {
            ASSERT_FALSE(fs::rename_path(base::join_path(from, "media"), base::join_path(base(), "media")).has_value());
        }
        // The now-emptied profile directory goes, taking its profile.json, so the older layout has
        // no profile record.
        ASSERT_FALSE(fs::remove_tree(from).has_value());
    }
    void expect_opens(const std::string& name, bool with_notes = true, bool with_media = true) {
        // All checks use the password given to the legacy profile, so they pass only if its key
        // record moved intact.
        EXPECT_EQ(ok("unlock", args({{"profile", name}, {"password", "old pw"}})), "true");
        EXPECT_EQ(ok("load_index", args({{"profile", name}})), jstr("[\"idx\"]"));
        if (with_notes) {
            EXPECT_EQ(ok("load_note", args({{"profile", name}, {"noteId", "n1"}})), "\"first note\"");
        }
        if (with_media) {
            EXPECT_EQ(ok("load_media", args({{"profile", name}, {"mediaId", "m1"}})), "\"iVBORw==\"");
        }
        // The moved profile can save at once.
        EXPECT_EQ(ok("save_note", args({{"profile", name}, {"noteId", "n2"}, {"noteJson", "new"}})), "null");
        EXPECT_EQ(ok("save_media", args({{"profile", name}, {"mediaId", "m2"}, {"mediaBytesB64", ""}})), "null");
        EXPECT_EQ(ok("lock"), "null");
    }
};

TEST_F(Migration, FullOlderVaultMovesIntoDefault) {
    make_legacy();
    // The listing itself runs the move, placing the older vault in "default".
    EXPECT_EQ(listed(), std::vector<std::string>{"default"});
    for (const char* gone : {"keys.json", "index.enc", "notes", "media"})
        EXPECT_FALSE(path_exists(base::join_path(base(), gone))) << gone;
    // Task lists were not part of the older layout's vault; they stay.
    EXPECT_TRUE(path_exists(base::join_path(base(), "tasks.enc")));
    // The moved profile gets a fresh record with username "Default User" and theme "light".
    EXPECT_EQ(ok("load_profile_info", args({{"profile", "default"}})),
              "{\"username\":\"Default User\",\"avatar\":null,\"theme\":\"light\",\"trash_retention\":null,"
              "\"auto_lock_time\":null}");
    expect_opens("default");
    // Once moved, nothing moves again.
    EXPECT_EQ(listed(), std::vector<std::string>{"default"});
}

TEST_F(Migration, KeyRecordAloneGetsFoldersAndRecord) {
    make_legacy(false, false);
    // Removing the index as well leaves keys.json as the only entry of the older vault.
    ASSERT_FALSE(fs::remove_file(base::join_path(base(), "index.enc")).has_value());
    // has_keys runs the move too and then finds the key record.
    EXPECT_EQ(ok("has_keys", args({{"profile", "default"}})), "true");
    auto names = fs::list_dir(profile_path("default")).value();
    std::sort(names.begin(), names.end());
    // The move adds empty notes and media folders and a profile record, but makes no index.
    EXPECT_EQ(names, (std::vector<std::string>{"keys.json", "media", "notes", "profile.json"}));
    EXPECT_EQ(ok("unlock", args({{"profile", "default"}, {"password", "old pw"}})), "true");
    EXPECT_EQ(ok("save_note", args({{"profile", "default"}, {"noteId", "n"}, {"noteJson", "x"}})), "null");
}

TEST_F(Migration, WithoutKeyRecordNothingMoves) {
    make(base::join_path(base(), "notes"));
    write_all(base::join_path(base(), "index.enc"), "x");
    // Without keys.json nothing counts as an older vault: nothing moves and no profiles folder is
    // created.
    EXPECT_EQ(ok("list_profiles"), "[]");
    EXPECT_TRUE(path_exists(base::join_path(base(), "notes")));
    EXPECT_TRUE(path_exists(base::join_path(base(), "index.enc")));
    EXPECT_FALSE(path_exists(base::join_path(base(), "profiles")));
}

// A "default" profile of its own is never replaced: the older vault goes to
// the first free name.
TEST_F(Migration, ExistingDefaultProfileIsKept) {
    make_legacy();
    ASSERT_EQ(ok("init_keys", args({{"profile", "default"}, {"password", "mine"}})), "true");
    ASSERT_EQ(ok("save_note", args({{"profile", "default"}, {"noteId", "n1"}, {"noteJson", "my own"}})), "null");
    ASSERT_EQ(ok("lock"), "null");
    const std::string own_keys = read_all(base::join_path(profile_path("default"), "keys.json"));
    // "default-2" is taken by a directory holding a keys.json, so it is skipped too.
    make(profile_path("default-2"));  // taken by a profile with files of its own
    write_all(base::join_path(profile_path("default-2"), "keys.json"), "{}");
    // The older vault lands in "default-3", the first name free of both.
    EXPECT_EQ(listed(), (std::vector<std::string>{"default", "default-2", "default-3"}));
    // The existing default keeps its own key record byte for byte.
    EXPECT_EQ(read_all(base::join_path(profile_path("default"), "keys.json")), own_keys);
    EXPECT_EQ(ok("unlock", args({{"profile", "default"}, {"password", "mine"}})), "true");
    EXPECT_EQ(ok("load_note", args({{"profile", "default"}, {"noteId", "n1"}})), "\"my own\"");
    EXPECT_EQ(ok("lock"), "null");
    expect_opens("default-3");
}

// An older run that stopped part-way (here: after moving the index and the
// notes) resumes into the same place on the next start.
TEST_F(Migration, InterruptedMoveResumes) {
    make_legacy();
    // Stands for a run that stopped part-way: "default" already holds index.enc and notes.
    make(profile_path("default"));
    for (const char* name : {"index.enc", "notes"})
        ASSERT_FALSE(
            fs::rename_path(base::join_path(base(), name), base::join_path(profile_path("default"), name)).has_value());
    // The move resumes into the same "default" rather than choosing a new name.
    EXPECT_EQ(listed(), std::vector<std::string>{"default"});
    for (const char* gone : {"keys.json", "media"}) EXPECT_FALSE(path_exists(base::join_path(base(), gone))) << gone;
    expect_opens("default");
}

// The older vault's entries as they lie in the data directory, by path.
std::map<std::string, std::string> legacy_files(const std::string& base) {
    // Maps each path to its contents, so a changed, added or lost file all show up as a
    // difference.
    std::map<std::string, std::string> out;
    for (const char* name : {"keys.json", "index.enc", "tasks.enc"}) out[name] = read_all(base::join_path(base, name));
    for (const char* folder : {"notes", "media"}) {
        // A folder the layout lacks is skipped rather than failing the listing.
        if (!path_exists(base::join_path(base, folder))) continue;
        const std::vector<std::string> names = fs::list_dir(base::join_path(base, folder)).value();
        for (const auto& name : names)
            out[std::string(folder) + "/" + name] = read_all(base::join_path(base::join_path(base, folder), name));
    }
    return out;
}

// A failure at any step is reported once, by the listing that ran into it;
// the older vault is then as it was, the next listing answers, and the next
// start completes the move.
TEST_F(Migration, FailureAtEveryStepIsReportedOnceAndRetriedOnTheNextStart) {
    // Covers both a full older vault and one with only a key record and index and no profiles
    // directory, so the move must also create that folder.
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "a whole older vault" : "a key record and index alone, no profiles directory");
        (void)fs::remove_tree(base());
        make_legacy(whole, whole);
        if (!whole) {
            ASSERT_FALSE(fs::remove_tree(base::join_path(base(), "profiles")).has_value());
        }
        const std::string snapshot = base::join_path(home_, "snapshot");
        (void)fs::remove_tree(snapshot);
        ASSERT_EQ(std::system(("cp -a '" + base() + "' '" + snapshot + "'").c_str()), 0);
        const auto before = legacy_files(base());
        // Each round restores the snapshot, restarts, and makes the step-th file-system operation
        // fail with EIO; once the first listing succeeds, step has passed the last operation of
        // the move and the loop ends.
        for (int step = 1;; ++step) {
            (void)fs::remove_tree(base());
            ASSERT_EQ(std::system(("cp -a '" + snapshot + "' '" + base() + "'").c_str()), 0);
            restart();
            int seen = 0;
            fs::testing::set_fault_hook([&](const char*, const std::string&) { return ++seen == step ? EIO : 0; });
            Reply first = call("list_profiles");
            fs::testing::set_fault_hook(nullptr);
            if (!first.ok) {
                EXPECT_EQ(first.error, "Input/output error (os error 5)") << step;
                // Unless the failure came after the move was complete,
                // everything is back as it was and nothing is listed.
                const bool moved = !path_exists(base::join_path(base(), "keys.json"));
                if (!moved) {
                    EXPECT_EQ(legacy_files(base()), before) << step;
                    EXPECT_FALSE(path_exists(profile_path("default"))) << step;
                    if (!whole) {
                        EXPECT_FALSE(path_exists(base::join_path(base(), "profiles"))) << step;
                    }
                }
                // The listing right after a failure does not retry the move within the same start;
                // it answers with whatever is in place.
                EXPECT_EQ(listed(), moved ? std::vector<std::string>{"default"} : std::vector<std::string>{}) << step;
                EXPECT_EQ(ok("has_keys", args({{"profile", "default"}})), moved ? "true" : "false") << step;
                // A new start makes the next listing run the move again.
                restart();
            }
            EXPECT_EQ(listed(), std::vector<std::string>{"default"}) << step;
            expect_opens("default", whole, whole);
            if (first.ok) break;
            ASSERT_LT(step, 100);
        }
    }
}

// One entry that cannot move (a busy mount point where the older vault kept
// its notes) blocks no profile: the listing fails once, the index already
// moved goes back, other profiles open, and each later start tries again.
TEST_F(Migration, BusyFolderIsMovedBackAndTriedOnALaterStart) {
    make_legacy();
    ASSERT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "ann pw"}})), "true");
    ASSERT_EQ(ok("save_note", args({{"profile", "Ann"}, {"noteId", "a"}, {"noteJson", "Ann's"}})), "null");
    ASSERT_EQ(ok("lock"), "null");
    const auto before = legacy_files(base());
    bool busy = true;
    // Fails with EBUSY each rename whose path ends in profiles/default/notes, while busy is set.
    fs::testing::set_fault_hook([&](const char* op, const std::string& path) {
        return busy && std::string_view(op) == "rename" && path.ends_with("/profiles/default/notes") ? EBUSY : 0;
    });
    for (int start = 1; start <= 2; ++start) {
        restart();
        // Each start reports the busy folder once, on the first listing.
        EXPECT_EQ(err("list_profiles"), "Device or resource busy (os error 16)") << start;
        // Everything already moved was put back, so the older vault is as before.
        EXPECT_EQ(legacy_files(base()), before) << start;
        EXPECT_FALSE(path_exists(profile_path("default"))) << start;
        // Later listings and has_keys within the same start do not retry; they answer with Ann
        // alone.
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(listed(), std::vector<std::string>{"Ann"}) << start;
            EXPECT_EQ(ok("has_keys", args({{"profile", "Ann"}})), "true");
            EXPECT_EQ(ok("has_keys", args({{"profile", "default"}})), "false");
        }
        EXPECT_EQ(ok("unlock", args({{"profile", "Ann"}, {"password", "ann pw"}})), "true");
        EXPECT_EQ(ok("load_note", args({{"profile", "Ann"}, {"noteId", "a"}})), "\"Ann's\"");
        EXPECT_EQ(ok("lock"), "null");
    }
    // has_keys runs the move as well, and fails the same way once.
    restart();
    // has_keys is the first command of this start, so it runs the move and reports the failure.
    EXPECT_EQ(err("has_keys", args({{"profile", "Ann"}})), "Device or resource busy (os error 16)");
    EXPECT_EQ(ok("has_keys", args({{"profile", "Ann"}})), "true");
    // With the obstruction gone, the next start completes the move.
    busy = false;
    restart();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ann", "default"}));
    expect_opens("default");
}

// A real obstruction: the profiles live on another file system (linked
// there), so nothing of the older vault can be renamed into them.
TEST_F(Migration, VaultOnAnotherFileSystemStaysWhereItIs) {
    make_legacy();
    const std::string elsewhere = "/dev/shm/tisko-profiles-" + std::to_string(::getpid());
    (void)fs::remove_tree(elsewhere);
    make(elsewhere);
    struct stat a, b;
    ASSERT_EQ(::stat(elsewhere.c_str(), &a), 0);
    ASSERT_EQ(::stat(base().c_str(), &b), 0);
    // If /dev/shm shares the test data's device, renames would succeed and nothing would be
    // tested, so the test is skipped.
    if (a.st_dev == b.st_dev) {
        (void)fs::remove_tree(elsewhere);
        GTEST_SKIP() << "/dev/shm is on the same file system as the test data";
    }
    const std::string profiles = base::join_path(base(), "profiles");
    ASSERT_FALSE(fs::remove_tree(profiles).has_value());
    // The profiles folder becomes a link to the other file system, so every rename into it fails
    // with EXDEV.
    ASSERT_EQ(::symlink(elsewhere.c_str(), profiles.c_str()), 0);
    ASSERT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "ann pw"}})), "true");
    ASSERT_EQ(ok("lock"), "null");
    const auto before = legacy_files(base());
    for (int start = 1; start <= 2; ++start) {
        restart();
        // The move fails on each start, but only once per start.
        EXPECT_EQ(err("list_profiles"), "Invalid cross-device link (os error 18)") << start;
        EXPECT_EQ(listed(), std::vector<std::string>{"Ann"}) << start;
        EXPECT_EQ(ok("unlock", args({{"profile", "Ann"}, {"password", "ann pw"}})), "true");
        EXPECT_EQ(ok("lock"), "null");
        EXPECT_EQ(legacy_files(base()), before) << start;
        // The other file system holds only Ann, so nothing of the failed move was left there.
        EXPECT_EQ(fs::list_dir(elsewhere).value(), std::vector<std::string>{"Ann"}) << start;
    }
    (void)fs::remove_tree(elsewhere);
}

}  // namespace
}  // namespace tisko::vault::test
