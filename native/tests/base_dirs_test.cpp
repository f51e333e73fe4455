// Where the data and cache homes are, for every way the environment can
// name them; the vault's data directory and the web view's storage rest on
// these answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/dirs.h"

namespace tisko::base {
namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

TEST(Dirs, XdgHomesWhenAbsoluteElseBelowHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> data, cache;  // expected
    } cases[] = {
        {"/x/data", "/home/a", "/x/data", "/x/data"},
        {"/x/data", std::nullopt, "/x/data", "/x/data"},
        {"relative/data", "/home/a", "/home/a/.local/share", "/home/a/.cache"},
        {"", "/home/a", "/home/a/.local/share", "/home/a/.cache"},
        {std::nullopt, "/home/a", "/home/a/.local/share", "/home/a/.cache"},
        {std::nullopt, "/home/a/", "/home/a/.local/share", "/home/a/.cache"},
    };
    for (const Case& c : cases) {
        ScopedEnv home("HOME", c.home);
        ScopedEnv data("XDG_DATA_HOME", c.xdg);
        ScopedEnv cache("XDG_CACHE_HOME", c.xdg);
        const std::string what = c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)");
        EXPECT_EQ(data_home(), c.data) << what;
        EXPECT_EQ(cache_home(), c.cache) << what;
    }
}

TEST(Dirs, AnEmptyHomeFallsBackToTheUserDatabase) {
    ScopedEnv home("HOME", "");
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    // The test user's database entry has a home; whatever it is, it is not
    // the empty text and the data home lies below it.
    auto dir = home_dir();
    ASSERT_TRUE(dir.has_value());
    EXPECT_FALSE(dir->empty());
    EXPECT_EQ(data_home(), join_path(*dir, ".local/share"));
}

TEST(Dirs, JoinPutsOneSlashBetween) {
    EXPECT_EQ(join_path("/a", "b"), "/a/b");
    EXPECT_EQ(join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(join_path("", "b"), "/b");
    EXPECT_EQ(join_path("/", ".local/share"), "/.local/share");
}

}  // namespace
}  // namespace tisko::base
