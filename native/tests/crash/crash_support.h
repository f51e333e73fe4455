// Machinery of the crash-injection tests: a data home restored from a
// template before every run, a child process that runs real vault commands
// and is SIGKILLed just before its N-th change to the disk, and the checks a
// restarted program relies on.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec.h"
#include "crypto.h"
#include "vault/dispatch.h"
#include "fs.h"
#include "json/json.h"
#include "key_state.h"
#include "records.h"

namespace tisko::vault::crash {

inline constexpr const char* kAppId = "com.tisko.notes";
namespace stdfs = std::filesystem;

// Where the runs' data homes live. A SIGKILL leaves the page cache alone, so
// what these tests check does not depend on the disk flushing; a memory file
// system (when there is one) spares the hundreds of runs the cost of real
// flushes without changing what they see.
inline std::string scratch_root() {
    std::string base;
    if (const char* t = std::getenv("TISKO_CRASH_TMP"); t && *t) base = t;
    else if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm/tisko-crash-tests";
    else if (const char* t2 = std::getenv("TISKO_TEST_TMP"); t2 && *t2) base = t2;
    else base = "/tmp/tisko-vault-tests";
    std::string root = base + "/crash-" + std::to_string(::getpid());
    stdfs::create_directories(root);
    return root;
}

// {"k1":"v1",...} with each value a JSON string.
inline std::string args(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    std::string out = "{";
    for (auto& [k, v] : members) {
        if (out.size() > 1) out += ",";
        json::write_string(out, k);
        out += ":";
        json::write_string(out, v);
    }
    return out + "}";
}

// A JSON string answer back to its text; nullopt when it is not one.
inline std::optional<std::string> unquote(const std::string& json_text) {
    json::Reader r(json_text);
    std::string out;
    if (!r.read_string(out) || !r.finish()) return std::nullopt;
    return out;
}

inline Reply run_command(AppState& state, std::string_view name, const std::string& arguments) {
    Reply reply;
    CommandContext ctx{state, kAppId};
    if (!dispatch_command(ctx, name, arguments, reply)) reply.error = "no such command";
    return reply;
}

// Text content of a small, varied note: a little Markdown, some non-ASCII.
inline std::string note_text(int i, int version, std::size_t size = 600) {
    std::string t = "# Note " + std::to_string(i) + " v" + std::to_string(version) + "\n\nÄpfel, Birnen — ✓ ";
    std::mt19937 rng(static_cast<unsigned>(i * 7919 + version));
    while (t.size() < size) t.push_back(static_cast<char>('a' + rng() % 26));
    return t;
}

inline std::string picture_bytes(int i, int version, std::size_t size) {
    std::string b(size, '\0');
    std::mt19937 rng(static_cast<unsigned>(i * 104729 + version));
    for (auto& c : b) c = static_cast<char>(rng());
    return b;
}

// What the vault holds, in the page's terms: item name -> content.
// "note:<id>" / "media:<id>" (raw bytes) / "index" / "tasks".
using Contents = std::map<std::string, std::string>;

enum class Outcome { Killed, Completed };

// Runs body in a child process that is SIGKILLed just before its kill_at-th
// change to the disk (0: never), or by the parent kill_after_us microseconds
// after it started (when not negative), wherever it then is. The child works
// on a copy of the parent's memory, AppState included. Anything the body
// writes to progress_fd reaches `progress` in the parent.
inline Outcome run_child(int kill_at, const std::function<int(int progress_fd)>& body, std::string* progress = nullptr,
                         long kill_after_us = -1) {
    int fds[2];
    if (::pipe(fds) != 0) ADD_FAILURE() << "pipe failed";
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) ADD_FAILURE() << "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        // The change-password lines on standard error are expected noise.
        if (!std::freopen("/dev/null", "w", stderr)) ::_exit(97);
        int seen = 0;
        fs::testing::set_fault_hook([&seen, kill_at](const char*, const std::string&) {
            if (++seen == kill_at) ::kill(::getpid(), SIGKILL);
            return 0;
        });
        int code = body(fds[1]);
        ::_exit(code);
    }
    ::close(fds[1]);
    if (kill_after_us >= 0) {
        ::usleep(static_cast<useconds_t>(kill_after_us));
        ::kill(pid, SIGKILL);  // a child that has already ended is only reaped
    }
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (progress) *progress = got;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Outcome::Killed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended with status " << status << " (a command failed)";
    return Outcome::Completed;
}

// Every regular file below root, relative to it.
inline std::vector<std::string> files_below(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!stdfs::exists(root, ec)) return out;
    for (auto it = stdfs::recursive_directory_iterator(root, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file()) out.push_back(stdfs::relative(it->path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The restarted program's view of one profile: unlocks it with the password
// keys.json accepts (which also finishes or undoes a cut-off password change)
// and checks that the profile is whole. Answers the accepted password.
class Restarted {
public:
    Restarted(std::string home, std::string profile) : home_(std::move(home)), profile_(std::move(profile)) {}

    std::string dir() const { return home_ + "/" + kAppId + "/profiles/" + profile_; }

    Reply call(std::string_view name, const std::string& arguments) { return run_command(state_, name, arguments); }
    Reply call(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string_view>> a) {
        return call(name, args(a));
    }

    // Tries the candidates in turn; a key record accepts one password, so the
    // first that opens the profile is the one. Answers it ("" when none does).
    std::string unlock_with_one_of(const std::vector<std::string>& candidates) {
        for (const auto& pw : candidates) {
            Reply r = call("unlock", {{"profile", profile_}, {"password", pw}});
            if (r.ok) {
                EXPECT_EQ(r.value_json, "true") << "keys.json is missing";
                return pw;
            }
            EXPECT_EQ(r.error, "Incorrect password") << "unlock with " << pw;
        }
        ADD_FAILURE() << "no password opens " << profile_;
        return {};
    }

    // After the unlock: nothing staged or temporary is left, keys.json and
    // profile.json read, and every stored file opens under the held key.
    void expect_whole() {
        for (const auto& f : files_below(dir())) {
            EXPECT_FALSE(f.ends_with(".tmp") || f.ends_with(".pwnew")) << "left over after recovery: " << f;
            if (!f.ends_with(".enc")) continue;
            auto held = current_key(state_);
            ASSERT_TRUE(held.ok()) << held.error();
            auto blob = fs::read_file(dir() + "/" + f);
            ASSERT_TRUE(blob.ok()) << f << ": " << blob.error();
            auto plain = decrypt_blob(*blob, held->key.bytes);
            EXPECT_TRUE(plain.ok()) << f << " does not open under the key keys.json accepts: " << plain.error();
        }
        auto keys = fs::read_file(dir() + "/keys.json");
        ASSERT_TRUE(keys.ok()) << keys.error();
        EXPECT_TRUE(parse_keys_config(*keys).ok()) << "keys.json: " << *keys;
        Reply info = call("load_profile_info", {{"profile", profile_}});
        EXPECT_TRUE(info.ok) << "profile.json: " << info.error;
    }

    // The stored content of one item, or nullopt when it is missing.
    std::optional<std::string> read_item(const std::string& item) {
        auto colon = item.find(':');
        std::string kind = item.substr(0, colon);
        Reply r;
        if (kind == "note") {
            r = call("load_note", {{"profile", profile_}, {"noteId", item.substr(colon + 1)}});
            if (!r.ok && r.error == "Note not found") return std::nullopt;
        } else if (kind == "media") {
            r = call("load_media", {{"profile", profile_}, {"mediaId", item.substr(colon + 1)}});
            if (!r.ok && r.error == "Media not found") return std::nullopt;
        } else if (kind == "index") {
            r = call("load_index", {{"profile", profile_}});
        } else {
            r = call("load_tasks", {{"profile", profile_}});
        }
        EXPECT_TRUE(r.ok) << item << ": " << r.error;
        if (!r.ok) return std::string("<error " + r.error + ">");
        auto text = unquote(r.value_json);
        if (!text) return std::string("<not a string>");
        if (kind != "media") return text;
        auto bytes = base64_decode(*text);
        return bytes.ok() ? *bytes : std::string("<bad base64>");
    }

    // Every item holds what `before` says, except the one named `changing`,
    // which may also hold what `after` says (or be missing when after has no
    // entry for it and it was being deleted).
    void expect_contents(const Contents& before, const Contents* after = nullptr, const std::string& changing = {}) {
        std::set<std::string> items;
        for (auto& [k, v] : before) items.insert(k);
        if (after)
            for (auto& [k, v] : *after) items.insert(k);
        for (const auto& item : items) {
            auto actual = read_item(item);
            auto want = [&](const Contents& c) -> std::optional<std::string> {
                auto it = c.find(item);
                if (it != c.end()) return it->second;
                // Documents read as "[]" when they were never saved.
                if (item == "index" || item == "tasks") return std::string("[]");
                return std::nullopt;
            };
            bool matches = actual == want(before) || (after && item == changing && actual == want(*after));
            EXPECT_TRUE(matches) << item << " holds "
                                 << (actual ? "\"" + actual->substr(0, 60) + "\" (" + std::to_string(actual->size()) +
                                                  " bytes)"
                                            : std::string("nothing"));
        }
    }

    AppState& state() { return state_; }

private:
    std::string home_;
    std::string profile_;
    AppState state_;
};

// A data home that every run starts from: built once, copied back before each
// run to the same path (so a key held for it stays valid).
class Template {
public:
    explicit Template(std::string root) : root_(std::move(root)) {}
    std::string home() const { return root_ + "/home"; }
    std::string saved() const { return root_ + "/template"; }
    void keep() {
        stdfs::remove_all(saved());
        stdfs::copy(home(), saved(), stdfs::copy_options::recursive);
    }
    void restore() const {
        stdfs::remove_all(home());
        stdfs::copy(saved(), home(), stdfs::copy_options::recursive);
    }

private:
    std::string root_;
};

}  // namespace tisko::vault::crash
