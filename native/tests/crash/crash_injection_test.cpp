// The vault killed with SIGKILL at every step that changes the disk, while
// running real commands in a child process: after each crash a restarted
// program must find every note saved before it, nothing half-written, and
// every file under the key that keys.json accepts.
#include <chrono>
#include <cstdio>

#include "crash_support.h"

namespace tisko::vault::crash {
namespace {

class CrashInjection : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = scratch_root() + "/" + info->name();
        stdfs::remove_all(root_);
        tmpl_ = std::make_unique<Template>(root_);
        stdfs::create_directories(tmpl_->home());
        ::setenv("XDG_DATA_HOME", tmpl_->home().c_str(), 1);
        ::setenv("HOME", root_.c_str(), 1);
        fs::testing::set_fault_hook(nullptr);
    }
    void TearDown() override {
        fs::testing::set_fault_hook(nullptr);
        std::printf("[  crash   ] %s: %d runs cut off by SIGKILL\n",
                    ::testing::UnitTest::GetInstance()->current_test_info()->name(), kills_);
        if (HasFailure()) return;
        stdfs::remove_all(root_);
        std::error_code ec;
        stdfs::remove(stdfs::path(root_).parent_path(), ec);  // only once empty
    }

    Reply call(std::string_view name, const std::string& a) { return run_command(state_, name, a); }
    void must(std::string_view name, const std::string& a) {
        Reply r = call(name, a);
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
    }

    // A child that runs the commands and answers 0 only when all succeed.
    static int run_all(AppState& state, const std::vector<std::pair<std::string, std::string>>& commands,
                       int progress_fd) {
        for (const auto& [name, a] : commands) {
            if (!run_command(state, name, a).ok) return 3;
            if (progress_fd >= 0 && ::write(progress_fd, "+", 1) != 1) return 4;
        }
        return 0;
    }

    // Kills body at its first step, its second, ... until a run completes;
    // `check` sees the disk after each run. Answers the number of kill points.
    int at_every_step(const std::function<int(int)>& body,
                      const std::function<void(Outcome, int step, const std::string& progress)>& check,
                      int limit = 5000) {
        const std::size_t parts = failures();
        int step = 1;
        for (;; ++step) {
            if (step > limit) {
                ADD_FAILURE() << "still running after " << limit << " steps";
                return step;
            }
            tmpl_->restore();
            std::string progress;
            Outcome out = run_child(step, body, &progress);
            check(out, step, progress);
            if (failures() > parts) {
                ADD_FAILURE() << "after a SIGKILL before disk step " << step;
                return step;
            }
            if (out == Outcome::Completed) break;
            ++kills_;
        }
        return step - 1;
    }

    // Failures recorded so far in this test.
    static std::size_t failures() {
        const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        std::size_t n = 0;
        for (int i = 0; i < result->total_part_count(); ++i) n += result->GetTestPartResult(i).failed();
        return n;
    }

    // A profile "Ann" (password "pw") with notes, an index, task lists and a
    // picture; answers what it holds.
    Contents make_profile(int notes, std::size_t note_size, int pictures, std::size_t picture_size) {
        Contents c;
        EXPECT_TRUE(call("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})).ok);
        for (int i = 0; i < notes; ++i) {
            // Every tenth note much larger, so staging writes big files too.
            std::string text = note_text(i, 0, i % 10 == 3 ? note_size * 40 : note_size);
            must("save_note", args({{"profile", "Ann"}, {"noteId", "note_" + std::to_string(i)}, {"noteJson", text}}));
            c["note:note_" + std::to_string(i)] = text;
        }
        for (int i = 0; i < pictures; ++i) {
            std::string bytes = picture_bytes(i, 0, picture_size);
            must("save_media", args({{"profile", "Ann"},
                                     {"mediaId", "file_" + std::to_string(i)},
                                     {"mediaBytesB64", base64_encode(bytes)}}));
            c["media:file_" + std::to_string(i)] = bytes;
        }
        c["index"] = index_text(notes, 0);
        must("save_index", args({{"profile", "Ann"}, {"indexJson", c["index"]}}));
        c["tasks"] = R"([{"id":"group_1","title":"Home","tag":"home","color":"#10b981","created_at":1,"subtasks":[]}])";
        must("save_tasks", args({{"profile", "Ann"}, {"tasksJson", c["tasks"]}}));
        return c;
    }

    static std::string index_text(int notes, int version) {
        std::string out = "[";
        for (int i = 0; i < notes; ++i) {
            if (i) out += ",";
            out += R"({"id":"note_)" + std::to_string(i) + R"(","title":"Note )" + std::to_string(i) + " v" +
                   std::to_string(version) +
                   R"(","excerpt":"No content","updated_at":1,"created_at":1,"tags":[],)"
                   R"("is_favorite":false,"is_trashed":false,"format":"markdown"})";
        }
        return out + "]";
    }

    std::string root_;
    std::unique_ptr<Template> tmpl_;
    AppState state_;
    int kills_ = 0;
};

// One save of each kind, killed at each of its steps: the item holds its old
// content or its new one, never anything else, and the rest is untouched.
TEST_F(CrashInjection, EverySaveLeavesOldOrNewContent) {
    Contents before = make_profile(5, 800, 2, 30000);
    tmpl_->keep();
    struct Case {
        const char* what;
        std::string item, content, command, arguments;
    };
    const std::string big = note_text(2, 1, 3 << 20);
    const std::string picture = picture_bytes(1, 1, 2 << 20);
    const std::string index = index_text(6, 1);
    const std::string tasks =
        R"([{"id":"group_2","title":"Work","tag":"work","color":"#000000","created_at":2,"subtasks":[]}])";
    const std::vector<Case> cases = {
        {"overwrite a note", "note:note_1", note_text(1, 1), "save_note",
         args({{"profile", "Ann"}, {"noteId", "note_1"}, {"noteJson", note_text(1, 1)}})},
        {"new note", "note:note_9", note_text(9, 1), "save_note",
         args({{"profile", "Ann"}, {"noteId", "note_9"}, {"noteJson", note_text(9, 1)}})},
        {"3 MB note", "note:note_2", big, "save_note",
         args({{"profile", "Ann"}, {"noteId", "note_2"}, {"noteJson", big}})},
        {"empty note", "note:note_0", "", "save_note",
         args({{"profile", "Ann"}, {"noteId", "note_0"}, {"noteJson", ""}})},
        {"index", "index", index, "save_index", args({{"profile", "Ann"}, {"indexJson", index}})},
        {"tasks", "tasks", tasks, "save_tasks", args({{"profile", "Ann"}, {"tasksJson", tasks}})},
        {"overwrite a picture", "media:file_1", picture, "save_media",
         args({{"profile", "Ann"}, {"mediaId", "file_1"}, {"mediaBytesB64", base64_encode(picture)}})},
        {"new picture", "media:file_7", picture, "save_media",
         args({{"profile", "Ann"}, {"mediaId", "file_7"}, {"mediaBytesB64", base64_encode(picture)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Contents after = before;
        after[c.item] = c.content;
        int points = at_every_step(
            [&](int fd) {
                return run_all(state_, {{c.command, c.arguments}}, fd);
            },
            [&](Outcome out, int, const std::string&) {
                Restarted r(tmpl_->home(), "Ann");
                ASSERT_EQ(r.unlock_with_one_of({"pw"}), "pw");
                r.expect_whole();
                if (out == Outcome::Completed) r.expect_contents(after);
                else r.expect_contents(before, &after, c.item);
                // The profile stays writable after the crash.
                Reply again = r.call(c.command, c.arguments);
                EXPECT_TRUE(again.ok) << again.error;
                EXPECT_EQ(r.read_item(c.item), c.content);
            });
        // create, write, sync, rename, directory sync, at least.
        EXPECT_GE(points, 5);
    }
}

// A run of commands as the page sends them while someone works (autosave of
// a note and then the index, pictures, deletes, task lists): whatever was
// answered before the crash is there, the command in flight left its item old
// or new.
TEST_F(CrashInjection, EditingSessionKeepsEverySavedWord) {
    Contents start = make_profile(6, 500, 1, 20000);
    tmpl_->keep();

    struct Step {
        std::string command, arguments, item;
        std::optional<std::string> content;  // nullopt: the item is deleted
    };
    std::vector<Step> steps;
    auto save_note = [&](int id, int version) {
        std::string t = note_text(id, version, 300 + 97 * version);
        steps.push_back({"save_note",
                         args({{"profile", "Ann"}, {"noteId", "note_" + std::to_string(id)}, {"noteJson", t}}),
                         "note:note_" + std::to_string(id), t});
        std::string idx = index_text(8, steps.size());
        steps.push_back({"save_index", args({{"profile", "Ann"}, {"indexJson", idx}}), "index", idx});
    };
    for (int round = 1; round <= 26; ++round) {
        save_note(round % 6, round);
        if (round % 9 == 3) {
            std::string pic = picture_bytes(5, round, 40000);
            steps.push_back({"save_media",
                             args({{"profile", "Ann"}, {"mediaId", "file_5"}, {"mediaBytesB64", base64_encode(pic)}}),
                             "media:file_5", pic});
        }
        if (round == 5)
            steps.push_back(
                {"delete_note_file", args({{"profile", "Ann"}, {"noteId", "note_4"}}), "note:note_4", std::nullopt});
        if (round == 6) save_note(7, round);
        if (round == 8) {
            std::string t =
                R"([{"id":"group_1","title":"Home","tag":"home","color":"#10b981","created_at":1,"subtasks":[{"id":"sub_1","title":"Buy milk","status":"pending","created_at":3,"completed_at":null}]}])";
            steps.push_back({"save_tasks", args({{"profile", "Ann"}, {"tasksJson", t}}), "tasks", t});
        }
        if (round == 10)
            steps.push_back(
                {"delete_media_file", args({{"profile", "Ann"}, {"mediaId", "file_0"}}), "media:file_0", std::nullopt});
    }
    // The contents after the first n steps.
    auto after_steps = [&](std::size_t n) {
        Contents c = start;
        for (std::size_t k = 0; k < n && k < steps.size(); ++k) {
            if (steps[k].content) c[steps[k].item] = *steps[k].content;
            else c.erase(steps[k].item);
        }
        return c;
    };
    std::vector<std::pair<std::string, std::string>> commands;
    for (const auto& s : steps) commands.emplace_back(s.command, s.arguments);

    int points = at_every_step([&](int fd) { return run_all(state_, commands, fd); },
                               [&](Outcome, int, const std::string& progress) {
                                   const std::size_t done = progress.size();
                                   Restarted r(tmpl_->home(), "Ann");
                                   ASSERT_EQ(r.unlock_with_one_of({"pw"}), "pw");
                                   r.expect_whole();
                                   Contents before = after_steps(done);
                                   if (done >= steps.size()) {
                                       r.expect_contents(before);
                                       return;
                                   }
                                   Contents after = after_steps(done + 1);
                                   r.expect_contents(before, &after, steps[done].item);
                               });
    EXPECT_GE(points, static_cast<int>(steps.size()) * 4);
}

// Creating a profile: either no key record (the create can simply be run
// again) or a whole one that the password opens, with the folders saves need.
TEST_F(CrashInjection, InitKeysIsAllOrNothing) {
    ASSERT_TRUE(call("init_keys", args({{"profile", "Bob"}, {"password", "bob-pw"}})).ok);
    must("save_note", args({{"profile", "Bob"}, {"noteId", "note_1"}, {"noteJson", "Bob's note"}}));
    must("lock", "{}");
    tmpl_->keep();
    int points = at_every_step(
        [&](int fd) {
            AppState fresh;
            return run_all(fresh, {{"init_keys", args({{"profile", "Ann"}, {"password", "pw"}})}}, fd);
        },
        [&](Outcome out, int, const std::string&) {
            Restarted r(tmpl_->home(), "Ann");
            Reply has = r.call("has_keys", {{"profile", "Ann"}});
            ASSERT_TRUE(has.ok) << has.error;
            if (out == Outcome::Completed) {
                EXPECT_EQ(has.value_json, "true");
            }
            if (has.value_json == "false") {
                Reply again = r.call("init_keys", {{"profile", "Ann"}, {"password", "pw"}});
                ASSERT_TRUE(again.ok) << "create after the crash: " << again.error;
                // The next start cleans what the cut-off create left.
                (void)r.call("lock", "{}");
            }
            ASSERT_EQ(r.unlock_with_one_of({"pw"}), "pw");
            r.expect_whole();
            Reply note = r.call("save_note", {{"profile", "Ann"}, {"noteId", "note_1"}, {"noteJson", "hello"}});
            EXPECT_TRUE(note.ok) << note.error;
            Reply pic = r.call("save_media", {{"profile", "Ann"}, {"mediaId", "file_1"}, {"mediaBytesB64", "AAEC"}});
            EXPECT_TRUE(pic.ok) << pic.error;
            EXPECT_EQ(r.read_item("note:note_1"), "hello");
            // The other profile is untouched.
            Restarted bob(tmpl_->home(), "Bob");
            ASSERT_EQ(bob.unlock_with_one_of({"bob-pw"}), "bob-pw");
            EXPECT_EQ(bob.read_item("note:note_1"), "Bob's note");
        });
    EXPECT_GE(points, 8);
}

// A password change re-seals everything; cut off anywhere, the profile opens
// with exactly one of the two passwords and every file opens under it.
TEST_F(CrashInjection, PasswordChangeOpensUnderOneKey) {
    Contents before = make_profile(100, 700, 10, 40000);
    tmpl_->keep();
    int under_old = 0, under_new = 0;
    int points = at_every_step(
        [&](int fd) {
            return run_all(state_, {{"change_password", args({{"profile", "Ann"}, {"newPassword", "new"}})}}, fd);
        },
        [&](Outcome out, int, const std::string&) {
            Restarted r(tmpl_->home(), "Ann");
            std::string accepted = r.unlock_with_one_of({"pw", "new"});
            if (out == Outcome::Completed) {
                EXPECT_EQ(accepted, "new");
            }
            (accepted == "new" ? under_new : under_old)++;
            r.expect_whole();
            r.expect_contents(before);
        });
    // Two steps per staged file at least, and crashes on both sides of the
    // commit point.
    EXPECT_GE(points, 2 * 112);
    EXPECT_GT(under_old, 50);
    EXPECT_GT(under_new, 50);
}

// The recovery that the next unlock runs after a cut-off change is itself cut
// off at each of its steps, on both sides of the commit point.
TEST_F(CrashInjection, RecoveryAfterACutOffChangeIsCrashSafe) {
    Contents before = make_profile(30, 600, 4, 30000);
    const std::string pristine = root_ + "/pristine";
    stdfs::copy(tmpl_->home(), pristine, stdfs::copy_options::recursive);
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "cut off after the commit" : "cut off just before the commit");
        stdfs::remove_all(tmpl_->home());
        stdfs::copy(pristine, tmpl_->home(), stdfs::copy_options::recursive);
        // Leave the change staged: the child dies at the rename of keys.json
        // (before it) or at the step after it.
        std::fflush(nullptr);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stderr)) ::_exit(97);
            bool renamed = false;
            fs::testing::set_fault_hook([&](const char* op, const std::string& path) {
                if (renamed) ::kill(::getpid(), SIGKILL);
                if (std::string_view(op) == "rename" && path.ends_with("/keys.json")) {
                    if (!committed) ::kill(::getpid(), SIGKILL);
                    renamed = true;
                }
                return 0;
            });
            (void)run_command(state_, "change_password", args({{"profile", "Ann"}, {"newPassword", "new"}}));
            ::_exit(5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the change was not cut off";
        std::size_t staged = 0;
        for (const auto& f : files_below(tmpl_->home()))
            if (f.ends_with(".pwnew")) ++staged;
        ASSERT_GE(staged, 30u);
        tmpl_->keep();
        const std::string expected = committed ? "new" : "pw";
        int points = at_every_step(
            [&](int fd) {
                AppState fresh;
                return run_all(fresh, {{"unlock", args({{"profile", "Ann"}, {"password", expected}})}}, fd);
            },
            [&](Outcome, int, const std::string&) {
                Restarted r(tmpl_->home(), "Ann");
                EXPECT_EQ(r.unlock_with_one_of({"pw", "new"}), expected);
                r.expect_whole();
                r.expect_contents(before);
            });
        EXPECT_GE(points, static_cast<int>(staged) / 2);
    }
}

// The older one-profile layout is moved into profiles/ on the first listing;
// a crash anywhere in the move loses nothing and the next listing finishes it.
TEST_F(CrashInjection, LegacyMoveResumesAfterACrash) {
    for (bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "profiles/default belongs to a profile already" : "plain move");
        stdfs::remove_all(tmpl_->home());
        stdfs::create_directories(tmpl_->home());
        must("lock", "{}");
        // Build an old vault with the current code, then lay it out the old
        // way: everything directly in the data directory.
        Contents before = make_profile(8, 900, 2, 25000);
        const std::string base = tmpl_->home() + "/" + kAppId;
        for (const char* name : {"keys.json", "index.enc", "notes", "media"})
            stdfs::rename(base + "/profiles/Ann/" + name, base + "/" + name);
        stdfs::remove_all(base + "/profiles");
        before.erase("tasks");  // the old layout had no task lists
        stdfs::remove(base + "/tasks.enc");
        if (taken) {
            ASSERT_TRUE(call("init_keys", args({{"profile", "default"}, {"password", "mine"}})).ok);
            must("save_note", args({{"profile", "default"}, {"noteId", "note_d"}, {"noteJson", "own"}}));
        }
        must("lock", "{}");
        tmpl_->keep();
        const std::string target = taken ? "default-2" : "default";
        int points = at_every_step(
            [&](int fd) {
                AppState fresh;
                return run_all(fresh, {{"list_profiles", "{}"}}, fd);
            },
            [&](Outcome, int, const std::string&) {
                AppState fresh;
                Reply listed = run_command(fresh, "list_profiles", "{}");
                ASSERT_TRUE(listed.ok) << listed.error;
                EXPECT_NE(listed.value_json.find("\"" + target + "\""), std::string::npos) << listed.value_json;
                for (const char* name : {"keys.json", "index.enc", "notes", "media"})
                    EXPECT_FALSE(stdfs::exists(base + "/" + name)) << name << " is still in the old place";
                Restarted r(tmpl_->home(), target);
                ASSERT_EQ(r.unlock_with_one_of({"pw"}), "pw");
                r.expect_whole();
                r.expect_contents(before);
                if (taken) {
                    Restarted own(tmpl_->home(), "default");
                    ASSERT_EQ(own.unlock_with_one_of({"mine"}), "mine");
                    EXPECT_EQ(own.read_item("note:note_d"), "own");
                }
            });
        EXPECT_GE(points, 6);
    }
}

// Kills at arbitrary instants, inside system calls too (a large write cut
// short), while a 2 MB note and the index are saved in turn.
TEST_F(CrashInjection, KillAtRandomInstantsDuringLargeSaves) {
    Contents before = make_profile(3, 500, 0, 0);
    const std::string old_big = note_text(1, 0, 2 << 20);
    must("save_note", args({{"profile", "Ann"}, {"noteId", "note_1"}, {"noteJson", old_big}}));
    before["note:note_1"] = old_big;
    tmpl_->keep();
    const std::string new_big = note_text(1, 1, 2 << 20);
    const std::string new_index = index_text(3, 9);
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"save_note", args({{"profile", "Ann"}, {"noteId", "note_1"}, {"noteJson", new_big}})},
        {"save_index", args({{"profile", "Ann"}, {"indexJson", new_index}})},
    };
    Contents mid = before, after = before;
    mid["note:note_1"] = after["note:note_1"] = new_big;
    after["index"] = new_index;

    // How long an uninterrupted run takes (the middle of three), to spread
    // the kills over it.
    std::vector<long> spans;
    for (int i = 0; i < 3; ++i) {
        tmpl_->restore();
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(run_child(0, [&](int fd) { return run_all(state_, commands, fd); }), Outcome::Completed);
        spans.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(spans.begin(), spans.end());
    const long span_us = spans[1];

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", run span " + std::to_string(span_us) + " us");
    std::uniform_int_distribution<long> delay(0, span_us);
    // A kill that lands after the run has ended cuts nothing. How many land in
    // time depends on how loaded the machine is, so past the 320 runs they go
    // on until enough were cut off, within a bound.
    int cut = 0;
    for (int run = 0; run < 320 || (cut <= 120 && run < 1280); ++run) {
        tmpl_->restore();
        std::string progress;
        Outcome out = run_child(
            0, [&](int fd) { return run_all(state_, commands, fd); }, &progress, delay(rng));
        if (out == Outcome::Killed) ++cut, ++kills_;
        Restarted r(tmpl_->home(), "Ann");
        ASSERT_EQ(r.unlock_with_one_of({"pw"}), "pw");
        r.expect_whole();
        if (progress.size() >= 2) r.expect_contents(after);
        else if (progress.size() == 1) r.expect_contents(mid, &after, "index");
        else r.expect_contents(before, &mid, "note:note_1");
        if (HasFailure()) {
            ADD_FAILURE() << "after run " << run;
            return;
        }
    }
    EXPECT_GT(cut, 120);
}

}  // namespace
}  // namespace tisko::vault::crash
