#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/io.h"
#include "base/syserr.h"
#include "base/utf8.h"
#include "save_dialog.h"

namespace tisko::desktop {

namespace {

// Writes all of `content` to `path`, creating or truncating it. Answers the
// error text, or nullopt once every byte is on the disk.
Status write_export(const std::string& path, std::span<const std::uint8_t> content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return base::system_error_text(errno);
    if (auto err = base::write_all(fd, {reinterpret_cast<const char*>(content.data()), content.size()})) {
        close(fd);
        return err;
    }
    // A full disk or a failing network share may only speak up here; a
    // special file that cannot be synced is no failure.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        int err = errno;
        close(fd);
        return base::system_error_text(err);
    }
    if (close(fd) != 0 && errno != EINTR) return base::system_error_text(errno);
    return std::nullopt;
}

}  // namespace

std::optional<SaveFilter> save_filter_for(std::string_view filename) {
    static constexpr struct {
        std::string_view suffix;
        SaveFilter filter;
    } kTable[] = {
        {".md", {"Markdown", "md"}}, {".txt", {"Text", "txt"}},          {".html", {"HTML", "html"}},
        {".pdf", {"PDF", "pdf"}},    {".doc", {"Word Document", "doc"}}, {".json", {"JSON", "json"}},
    };
    for (const auto& row : kTable) {
        if (filename.ends_with(row.suffix)) return row.filter;
    }
    return std::nullopt;
}

std::string suggested_save_name(std::string_view default_filename) {
    std::string name = base::utf8_lossy(default_filename);
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    return name;
}

Result<std::optional<std::string>> export_file(std::string_view default_filename,
                                               std::span<const std::uint8_t> content) {
    const std::string name = suggested_save_name(default_filename);
    const auto filter = save_filter_for(default_filename);

    DialogOutcome dialog = portal_save_dialog(name, filter);
    if (dialog.kind == DialogOutcome::Unavailable) dialog = zenity_save_dialog(name, filter);

    switch (dialog.kind) {
        case DialogOutcome::NoPath: return std::optional<std::string>();
        case DialogOutcome::Unavailable:  // zenity answers Failed instead
        case DialogOutcome::Failed: return Fail{dialog.error};
        case DialogOutcome::Chosen: break;
    }
    if (auto err = write_export(dialog.path, content)) return Fail{"Failed to write file: " + *err};
    return std::optional<std::string>(base::utf8_lossy(dialog.path));
}

}  // namespace tisko::desktop
