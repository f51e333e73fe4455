/*
 * Shows a save dialog by running zenity with its standard output on a pipe. The parent reads the
 * pipe to its end, reaps the child, and then turns the exit status and output into a
 * DialogOutcome. Exit 0 with a path gives Chosen, exit 0 with no output or exit 1 gives NoPath,
 * and anything else gives Failed with a reason.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/spawn.h"
#include "base/syserr.h"
#include "save_dialog.h"

namespace tisko::desktop {

// Its standard output is the chosen path; exit status 1 means cancelled or
// closed.
DialogOutcome zenity_save_dialog(const std::string& name, const std::optional<SaveFilter>& filter) {
    DialogOutcome out;
    // --confirm-overwrite makes zenity ask before an existing file is chosen; --filename presets
    // the suggested name.
    std::vector<std::string> args = {"--file-selection", "--save", "--confirm-overwrite", "--filename=" + name};
    if (filter) {
        // For a filter named "PDF" with extension "pdf", this gives "--file-filter=PDF | *.pdf".
        args.push_back("--file-filter=" + std::string(filter->name) + " | *." + std::string(filter->extension));
    }

    const std::string unavailable = "No save dialog could be shown: no desktop portal answered, and ";
    int fds[2];
    // Both ends are close-on-exec, so no program started elsewhere keeps them open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out.kind = DialogOutcome::Failed;
        out.error = unavailable + "zenity could not be started: " + base::system_error_text(errno);
        return out;
    }
    pid_t pid = 0;
    int err = base::spawn_program("zenity", args, {.stdout_fd = fds[1]}, pid);
    // The parent drops its write end whether or not the spawn worked; if it kept it, the read loop
    // below would never see end of file.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        out.kind = DialogOutcome::Failed;
        out.error = unavailable + "zenity could not be started: " + base::system_error_text(err);
        return out;
    }

    std::string output;
    char buf[4096];
    // Reads until end of file; a read cut short by a signal is retried, and any other error ends
    // reading with what has arrived.
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);

    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        // Only one trailing newline goes, so "/home/u/a.txt\n" becomes "/home/u/a.txt".
        if (!output.empty() && output.back() == '\n') output.pop_back();
        if (output.empty()) {
            out.kind = DialogOutcome::NoPath;
        } else {
            out.kind = DialogOutcome::Chosen;
            out.path = std::move(output);
        }
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        out.kind = DialogOutcome::NoPath;
    } else {
        out.kind = DialogOutcome::Failed;
        out.error = unavailable + (WIFSIGNALED(status)
                                       ? "zenity was ended by signal " + std::to_string(WTERMSIG(status))
                                       : "zenity failed with exit status " + std::to_string(WEXITSTATUS(status)));
    }
    return out;
}

}  // namespace tisko::desktop
