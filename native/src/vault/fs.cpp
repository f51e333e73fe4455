/*
 * Gives the vault its file operations: reads, atomic whole-file replacement, in-place writes,
 * flushes to disk, and making, listing and removing files and directories. write_file puts the
 * bytes in a hidden temporary file beside the target, syncs it, renames it over the target and
 * then syncs the directory, so a reader sees either the old file or the new one. Each mutating
 * step first asks the test fault hook, which can make that step fail with a chosen errno. Failures
 * come back as the system's error text, either as a Status (nullopt on success) or as a Result's
 * Fail.
 */
#include "fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/dirs.h"
#include "base/io.h"
#include "base/syserr.h"

namespace tisko::vault::fs {

namespace {

// One hook, shared by every call in the process. It stays empty until set_fault_hook sets it.
testing::FaultHook& fault_hook() {
    static testing::FaultHook hook;
    return hook;
}

// 0, or the errno an injected fault asks for.
int injected(const char* op, const std::string& path) {
    // The hook gets the step's name ("create", "write", "sync", "rename", "mkdir", "unlink" or
    // "rmdir") and the path. Any nonzero answer becomes that step's failure.
    auto& hook = fault_hook();
    return hook ? hook(op, path) : 0;
}

// Neither the file nor, for these errors, anything that could hold it.
bool names_nothing(int err) { return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG; }

Fail sys_fail(int err) { return Fail{base::system_error_text(err)}; }
Status sys_status(int err) { return base::system_error_text(err); }

// Every byte, with the write's fault seam before it (an empty file is
// written by no write at all).
Status write_bytes(int fd, const std::string& path, std::string_view bytes) {
    // An empty write neither consults the hook nor calls write.
    if (bytes.empty()) return std::nullopt;
    if (int e = injected("write", path)) return sys_status(e);
    return base::write_all(fd, bytes);
}

// "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string dir_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Owns one descriptor and closes it when it goes; -1 means none is held.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // close() reports late write errors on some file systems.
    int close_checked() {
        // Ownership is given up before close, so the destructor never closes the number a second
        // time, even when close fails.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace

namespace testing {
void set_fault_hook(FaultHook hook) { fault_hook() = std::move(hook); }
}  // namespace testing

// Follows symlinks. An empty optional means nothing is there, and other errors such as EACCES
// become a Fail.
Result<std::optional<struct stat>> stat_path(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return std::optional<struct stat>(st);
    // A name too long for the file system names no file that could exist.
    if (names_nothing(errno)) return std::optional<struct stat>();
    return sys_fail(errno);
}

Result<bool> exists(const std::string& path) {
    auto st = stat_path(path);
    if (!st) return Fail{st.error()};
    return st->has_value();
}

namespace {

// For a regular file the string reserves the size fstat reports. Example: for a 1 MiB file, reads
// land directly in the string while at least 64 KiB of capacity is free, and the last part goes
// through buf. A file that grows while it is read is still read to its end.
Result<std::string> read_fd(const Fd& fd) {
    struct stat st;
    std::string out;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        // Read straight into the string when its capacity allows.
        ssize_t n;
        if (out.capacity() - out.size() >= sizeof buf) {
            std::size_t old = out.size();
            out.resize(out.capacity());
            n = ::read(fd.get(), out.data() + old, out.size() - old);
            // Shrinks back after every read, including a failed one, so no unread bytes stay in
            // the string.
            out.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        } else {
            n = ::read(fd.get(), buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        }
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return sys_fail(errno);
        }
    }
    return out;
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
    // A missing file is an error here, unlike in read_file_if_exists.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return sys_fail(errno);
    return read_fd(fd);
}

Result<std::optional<FileBytes>> read_file_if_exists(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (names_nothing(errno)) return std::optional<FileBytes>();
        return sys_fail(errno);
    }
    struct stat st;
    // One byte more than the file holds, so that its end is seen without
    // growing the buffer.
    std::size_t capacity = 65536;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    FileBytes file{std::unique_ptr<char[]>(new char[capacity]), 0};
    for (;;) {
        // A full buffer doubles in size and the bytes read so far are copied into the new one.
        if (file.size == capacity) {
            capacity *= 2;
            std::unique_ptr<char[]> bigger(new char[capacity]);
            std::memcpy(bigger.get(), file.data.get(), file.size);
            file.data = std::move(bigger);
        }
        const ssize_t n = ::read(fd.get(), file.data.get() + file.size, capacity - file.size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return sys_fail(errno);
        }
        file.size += static_cast<std::size_t>(n);
    }
    return std::optional<FileBytes>(std::move(file));
}

Status write_file(const std::string& path, std::string_view bytes) {
    const std::string dir = dir_of(path);
    std::string name = base_of(path);
    // Keep the temporary name within the file-name limit; it never ends in
    // ".enc" and is a file, so no listing takes it for a note or a profile.
    if (name.size() > 200) name.resize(200);
    std::string tmp = base::join_path(dir, "." + name + ".XXXXXX.tmp");
    if (int e = injected("create", tmp)) return sys_status(e);
    Fd fd(::mkostemps(tmp.data(), 4, O_CLOEXEC));
    if (fd.get() < 0) return sys_status(errno);

    // Closes and unlinks the temporary file, so a failed write leaves the target as it was and
    // leaves no temporary file behind.
    auto abandon = [&](Status failure) {
        fd.reset();
        ::unlink(tmp.c_str());
        return failure;
    };
    if (auto err = write_bytes(fd.get(), tmp, bytes)) return abandon(std::move(err));
    if (int e = injected("sync", tmp)) return abandon(sys_status(e));
    if (::fsync(fd.get()) != 0) return abandon(sys_status(errno));
    // The close is checked before the rename, so an error reported late stops a damaged file from
    // replacing the target.
    if (int e = fd.close_checked()) return abandon(sys_status(e));
    if (int e = injected("rename", path)) return abandon(sys_status(e));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon(sys_status(errno));
    // Without this, a crash could undo the rename. If it fails, the new content is already in
    // place but the call reports a failure.
    return sync_dir(dir);
}

// Writes straight into path with mode 0600, with no temporary file and no fsync. A failure part
// way through leaves the file truncated or partly written.
Status write_unsynced(const std::string& path, std::string_view bytes) {
    if (int e = injected("create", path)) return sys_status(e);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return sys_status(errno);
    if (auto err = write_bytes(fd.get(), path, bytes)) return err;
    if (int e = fd.close_checked()) return sys_status(e);
    return std::nullopt;
}

Status sync_filesystem(const std::string& dir) {
    if (int e = injected("sync", dir)) return sys_status(e);
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return sys_status(errno);
    // syncfs flushes the whole file system that holds dir, not only the directory itself.
    if (::syncfs(fd.get()) != 0) return sys_status(errno);
    return std::nullopt;
}

Status sync_dir(const std::string& dir) {
    if (int e = injected("sync", dir)) return sys_status(e);
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return sys_status(errno);
    // Some file systems cannot flush a directory; the rename stands anyway.
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return sys_status(errno);
    return std::nullopt;
}

// Parents are made first, recursively, each with mode 0700. An existing directory counts as
// success.
Status make_dirs(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        // A file that is not a directory already sits at path.
        return sys_status(EEXIST);
    }
    // Something that is not a directory stands above the path: no parent
    // can be made, and the system's own answer is ENOTDIR.
    if (errno == ENOTDIR) return sys_status(ENOTDIR);
    std::string parent = dir_of(path);
    // Recursion stops at "/" or ".", and when dir_of gives back the same path.
    if (parent != path && parent != "/" && parent != ".") {
        if (auto err = make_dirs(parent)) return err;
    }
    if (int e = injected("mkdir", path)) return sys_status(e);
    if (::mkdir(path.c_str(), 0700) != 0) {
        // Another process may have made the directory between the stat and the mkdir; a directory
        // that is found there counts as success.
        if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
        return sys_status(errno);
    }
    // Make the new entry itself durable.
    return sync_dir(parent);
}

// Unlike write_file, this rename is not followed by a directory sync.
Status rename_path(const std::string& from, const std::string& to) {
    if (int e = injected("rename", to)) return sys_status(e);
    if (::rename(from.c_str(), to.c_str()) != 0) return sys_status(errno);
    return std::nullopt;
}

Status remove_file(const std::string& path, bool missing_ok) {
    if (int e = injected("unlink", path)) return sys_status(e);
    if (::unlink(path.c_str()) != 0) {
        // Only ENOENT is forgiven, and only when missing_ok is set.
        if (missing_ok && errno == ENOENT) return std::nullopt;
        return sys_status(errno);
    }
    return std::nullopt;
}

Status remove_empty_dir(const std::string& path) {
    if (int e = injected("rmdir", path)) return sys_status(e);
    if (::rmdir(path.c_str()) != 0) return sys_status(errno);
    return std::nullopt;
}

Status remove_tree(const std::string& path) {
    struct stat st;
    // lstat means a symlink is removed itself and never followed. Removal goes depth-first and
    // stops at the first error, leaving whatever remains.
    if (::lstat(path.c_str(), &st) != 0) return sys_status(errno);
    if (!S_ISDIR(st.st_mode)) return remove_file(path);
    auto names = list_dir(path);
    if (!names) return names.error();
    for (const auto& name : *names) {
        if (auto err = remove_tree(base::join_path(path, name))) return err;
    }
    return remove_empty_dir(path);
}

Result<std::vector<std::string>> list_dir(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return sys_fail(errno);
    std::vector<std::string> names;
    for (;;) {
        // errno is cleared first so that a null from readdir can tell the end of the listing from
        // a failure.
        errno = 0;
        struct dirent* ent = ::readdir(d);
        if (!ent) {
            int e = errno;
            ::closedir(d);
            if (e != 0) return sys_fail(e);
            return names;
        }
        std::string_view name(ent->d_name);
        // The names come back in readdir's order and are not sorted.
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
}

// Matches the names write_file creates. Example: target "x" gives ".x.ABCDEF.tmp", 13 bytes long,
// and byte 13 − 11 = 2 is the "." before the random part. An empty target name gives the minimum
// length of 12.
bool is_temp_name(std::string_view name) {
    // "." + target name + "." + six random characters + ".tmp"
    return name.size() >= 12 && name.front() == '.' && name.ends_with(".tmp") && name[name.size() - 11] == '.';
}

}  // namespace tisko::vault::fs
