// The vault's file layer. Every stored file is written whole and crash-safely:
// a temporary file in the same directory, flushed to disk, renamed over the
// target, then the directory flushed. A crash or a full disk leaves either the
// old file or the new one, never a broken one.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tisko::vault::fs {

// Status of a path, following symbolic links. nullopt when it does not exist
// (ENOENT, ENOTDIR: a dangling link counts as missing too; ENAMETOOLONG: no
// such file can exist); any other failure to examine it is an error, never
// "missing".
Result<std::optional<struct stat>> stat_path(const std::string& path);
Result<bool> exists(const std::string& path);

// The whole file.
Result<std::string> read_file(const std::string& path);
// A whole file in a buffer of its own, not cleared before it is read into,
// for a document of many megabytes.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};
// nullopt where exists() would answer false, found by opening the file
// rather than asking first.
Result<std::optional<FileBytes>> read_file_if_exists(const std::string& path);

// Replaces the file at path with bytes, crash-safely (mode 0600). Fails with
// the system's text; a missing directory gives ENOENT's, a directory standing
// at the path EISDIR's.
Status write_file(const std::string& path, std::string_view bytes);

// Writes bytes to path without the temporary copy or flush; for files whose
// content proves itself (staged, authenticated copies) and that are flushed
// together with sync_filesystem before they are relied on.
Status write_unsynced(const std::string& path, std::string_view bytes);
Status sync_filesystem(const std::string& dir);
Status sync_dir(const std::string& dir);

// mkdir -p with mode 0700 for every directory it makes.
Status make_dirs(const std::string& path);
Status rename_path(const std::string& from, const std::string& to);
// Removes one directory entry (not a directory); a missing entry is success
// when missing_ok.
Status remove_file(const std::string& path, bool missing_ok = false);
// Removes a directory only when it is empty.
Status remove_empty_dir(const std::string& path);
// Removes path and everything below it; symbolic links are removed, never
// followed.
Status remove_tree(const std::string& path);

// The names in a directory, one level, in the system's order, without "."
// and "..". An error while reading it fails the whole listing.
Result<std::vector<std::string>> list_dir(const std::string& path);

// Whether name looks like one of write_file's temporary files.
bool is_temp_name(std::string_view name);

namespace testing {
// Called before every operation that changes the disk, with the operation
// ("create", "write", "sync", "rename", "unlink", "mkdir", "rmdir") and its
// path. Answers 0 to go on, or an errno value the operation then fails with.
// A test may also end the process inside it to stand for a crash.
using FaultHook = std::function<int(const char* op, const std::string& path)>;
void set_fault_hook(FaultHook hook);
}  // namespace testing

}  // namespace tisko::vault::fs
