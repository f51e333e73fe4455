// The browser link, run for real against a stand-in xdg-open on the search
// path that records what it was given.
#include "desktop/links.h"
#include "desktop_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <thread>

using namespace tisko::desktop;
using namespace tisko::test;

namespace {

class OpenBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // Records what its standard input is, its arguments (NUL-separated)
        // and its process id, then waits to be released (or for its folder to
        // go), so the test sees that nobody waits for it.
        write_file(bin + "/xdg-open",
                   "#!/bin/sh\n"
                   "PATH=/usr/bin:/bin\n"
                   "readlink /proc/$$/fd/0 > \"$STANDIN_DIR/stdin\"\n"
                   "printf '%s\\0' \"$@\" > \"$STANDIN_DIR/args.tmp\"\n"
                   "mv \"$STANDIN_DIR/args.tmp\" \"$STANDIN_DIR/args\"\n"
                   "echo $$ > \"$STANDIN_DIR/pid\"\n"
                   "i=0\n"
                   "while [ -d \"$STANDIN_DIR\" ] && [ ! -e \"$STANDIN_DIR/release\" ] &&\n"
                   "      [ $i -lt 600 ]; do\n"
                   "  sleep 0.05; i=$((i+1))\n"
                   "done\n"
                   "touch \"$STANDIN_DIR/finished\" 2>/dev/null\n",
                   0755);
    }

    // Waits (bounded) for a file the stand-in writes.
    bool wait_for(const std::string& path) {
        for (int i = 0; i < 400 && !exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return exists(path);
    }

    TempDir dir;
    std::string bin = (mkdir((dir / "bin").c_str(), 0755), dir / "bin");
    ScopedEnv path_env{"PATH", bin + ":/usr/bin:/bin"};
    ScopedEnv standin_env{"STANDIN_DIR", dir.path()};
};

TEST_F(OpenBrowser, HandsTheAddressOnAsOneArgumentWithoutWaitingAndReapsTheOpener) {
    const std::string url = "https://example.org/a b?q='x'&y=\"z\";$(touch pwned) `id` | cat";
    ASSERT_EQ(open_browser(url), std::nullopt);
    // Answered while the opener is still running.
    ASSERT_TRUE(wait_for(dir / "pid"));
    EXPECT_FALSE(exists(dir / "finished"));

    auto args = read_file(dir / "args");
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(split_nul(*args), std::vector<std::string>{url});
    EXPECT_FALSE(exists(dir / "pwned"));

    pid_t pid = std::stoi(*read_file(dir / "pid"));
    write_file(dir / "release", "");
    ASSERT_TRUE(wait_for(dir / "finished"));
    // Once it ends the main loop reaps it: no zombie is left behind.
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(gone) << "xdg-open was not reaped";
}

TEST_F(OpenBrowser, MailAndUpperCaseSchemesReachTheOpenerUnchanged) {
    write_file(dir / "release", "");  // the stand-ins end at once
    for (std::string url : {"mailto:someone@example.org?subject=Tisko%20Notes", "HTTP://EXAMPLE.ORG"}) {
        SCOPED_TRACE(url);
        unlink((dir / "args").c_str());
        unlink((dir / "finished").c_str());
        ASSERT_EQ(open_browser(url), std::nullopt);
        ASSERT_TRUE(wait_for(dir / "args"));
        EXPECT_EQ(split_nul(*read_file(dir / "args")), std::vector<std::string>{url});
        ASSERT_TRUE(wait_for(dir / "finished"));
    }
}

TEST_F(OpenBrowser, RefusesOtherAddressesWithoutStartingTheOpener) {
    for (const char* url : {"file:///etc/passwd", "/usr/share/applications/xterm.desktop", "javascript:alert(1)",
                            "--help", " https://example.org", ""}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(open_browser(url), std::optional<std::string>("Only http, https and mailto addresses can be opened"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(exists(dir / "pid"));
}

// The link opener (open_url, and revealing where no file manager answers)
// gives the opener nothing to read, where the browser link hands on its own
// standard input; and it words its failure as GLib does.
TEST_F(OpenBrowser, TheLinkOpenerGetsNoInputAndNamesAMissingOpener) {
    // Our standard input is a pipe for the while, so that an inherited one
    // shows.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const int saved_stdin = dup(0);
    ASSERT_GE(dup2(pipe_fds[0], 0), 0);
    auto stdin_of = [&](auto start) {
        std::remove((dir / "args").c_str());
        start();
        return wait_for(dir / "args") ? read_file(dir / "stdin").value_or("") : std::string("(not started)");
    };
    const std::string opener_in = stdin_of([] { EXPECT_EQ(launch_opener("https://example.org/x y"), std::nullopt); });
    const std::vector<std::string> opener_args = split_nul(read_file(dir / "args").value_or(""));
    const std::string browser_in = stdin_of([] { EXPECT_EQ(open_browser("https://example.org/"), std::nullopt); });
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    EXPECT_EQ(opener_in, "/dev/null\n");
    EXPECT_EQ(opener_args, std::vector<std::string>{"https://example.org/x y"});
    EXPECT_EQ(browser_in.rfind("pipe:", 0), 0u) << browser_in;

    ScopedEnv empty_path{"PATH", dir / "nothing-here"};
    EXPECT_EQ(launch_opener("https://example.org"),
              std::optional<std::string>("Failed to execute child process \u201cxdg-open\u201d (No such file or "
                                         "directory)"));
}

TEST_F(OpenBrowser, AMissingOpenerAnswersTheSystemsText) {
    ScopedEnv empty_path{"PATH", dir / "nothing-here"};
    EXPECT_EQ(open_browser("https://example.org"),
              std::optional<std::string>("No such file or directory (os error 2)"));
}

}  // namespace
