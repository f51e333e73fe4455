// Helpers for driving the desktop operations for real: scratch folders,
// stand-in programs on the search path and a private session bus.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tisko::test {

inline std::string scratch_root() {
    const char* root = std::getenv("TISKO_TEST_TMP");
    std::string dir = root && *root ? root : "/tmp";
    g_mkdir_with_parents(dir.c_str(), 0755);
    return dir;
}

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = scratch_root() + "/desktop-XXXXXX";
        // mkdtemp rewrites the XXXXXX in tmpl's own buffer, which is why data() is passed; made
        // points into tmpl.
        char* made = mkdtemp(tmpl.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = made;
    }
    ~TempDir() {
        g_autoptr(GFile) dir = g_file_new_for_path(path_.c_str());
        remove_tree(dir);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    // Removal is depth-first, because g_file_delete cannot remove a folder that still has entries.
    // Folders get 0755 before they are listed, so read-only ones can be opened and emptied. lstat
    // and NOFOLLOW make a symlink count as a plain entry, so its target is never touched. Errors
    // are ignored.
    static void remove_tree(GFile* file) {
        // Make read-only folders of a test removable again.
        g_autofree gchar* p = g_file_get_path(file);
        if (p) {
            struct stat st;
            if (lstat(p, &st) == 0 && S_ISDIR(st.st_mode)) chmod(p, 0755);
        }
        g_autoptr(GFileEnumerator) e = g_file_enumerate_children(file, G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                                 G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
        if (e) {
            for (;;) {
                g_autoptr(GFileInfo) info = g_file_enumerator_next_file(e, nullptr, nullptr);
                if (!info) break;
                g_autoptr(GFile) child = g_file_get_child(file, g_file_info_get_name(info));
                remove_tree(child);
            }
        }
        g_file_delete(file, nullptr, nullptr);
    }
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    chmod(path.c_str(), mode);
}

inline std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // nullopt only when the file cannot be opened; an empty file gives "".
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path) {
    struct stat st;
    // lstat, so a dangling symlink still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// NUL-separated records, as the stand-ins write their arguments.
inline std::vector<std::string> split_nul(const std::string& s) {
    // Each record must end with NUL, and bytes after the last NUL are dropped: "a\0b" gives {"a"}.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A nullopt value unsets the variable. The destructor restores the old value, or unsets the
    // variable again if there was none. Copying is deleted so the restore runs once.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A session bus of the test's own, with no service files: nothing on it can
// be started on demand, so no desktop portal is there unless a test puts one.
class PrivateBus {
public:
    explicit PrivateBus(const TempDir& dir) {
        std::string conf = dir / "bus.conf";
        // The bus listens on a socket in the test folder, and its policy lets any client send,
        // eavesdrop and own any name. No service folder is listed, so nothing is started on
        // demand.
        write_file(conf, "<busconfig><type>session</type><listen>unix:dir=" + dir.path() +
                             "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        std::string config_arg = "--config-file=" + conf;
        const char* argv[] = {"dbus-daemon",       config_arg.c_str(), "--fork",
                              "--print-address=1", "--print-pid=1",    nullptr};
        g_autofree gchar* out = nullptr;
        gint status = 0;
        g_autoptr(GError) error = nullptr;
        // With --fork the spawned process returns once the daemon runs. Both --print options write
        // to fd 1, address first and then pid, one per line.
        if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                          nullptr, &status, &error))
            throw std::runtime_error(std::string("dbus-daemon: ") + error->message);
        std::istringstream lines(out ? out : "");
        std::string pid;
        std::getline(lines, address_);
        std::getline(lines, pid);
        if (address_.empty() || pid.empty()) throw std::runtime_error("dbus-daemon gave no address");
        pid_ = std::stoi(pid);
    }
    ~PrivateBus() {
        // Only a parsed pid is signalled; the constructor throws before storing one otherwise.
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = -1;
};

}  // namespace tisko::test
