// Shared pieces of the vault tests: a temporary data home per test, and
// command calls through the real dispatch_command.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "base/dirs.h"
#include "vault/dispatch.h"
#include "fs.h"
#include "json/json.h"

namespace tisko::vault::test {

inline constexpr const char* kAppId = "com.tisko.notes";

inline std::string scratch_root() {
    const char* t = std::getenv("TISKO_TEST_TMP");
    std::string root = t && *t ? t : "/tmp/tisko-vault-tests";
    (void)fs::make_dirs(root);
    return root;
}

inline std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_all(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool path_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A fresh XDG_DATA_HOME for each test, removed afterwards.
class VaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        home_ = base::join_path(scratch_root(), "home-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        ASSERT_FALSE(fs::make_dirs(home_).has_value());
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
        fs::testing::set_fault_hook(nullptr);
    }
    void TearDown() override {
        fs::testing::set_fault_hook(nullptr);
        (void)fs::remove_tree(home_);
        ::unsetenv("XDG_DATA_HOME");
    }

    std::string base() const { return base::join_path(home_, kAppId); }
    std::string profile_path(std::string_view cleaned) const {
        return base::join_path(base::join_path(base(), "profiles"), cleaned);
    }

    // The command table the calls go through: the vault's own here.
    virtual bool dispatch(std::string_view name, std::optional<std::string_view> args, Reply& reply) {
        return dispatch_command(CommandContext{*state_, kAppId}, name, args, reply);
    }

    Reply call(std::string_view name, std::string_view args = "{}") {
        Reply reply;
        handled_ = dispatch(name, args, reply);
        return reply;
    }
    // The JSON answer of a call that must succeed.
    std::string ok(std::string_view name, std::string_view args = "{}") {
        Reply r = call(name, args);
        EXPECT_TRUE(handled_) << name;
        EXPECT_TRUE(r.ok) << name << " " << args.substr(0, 200) << " -> " << r.error;
        return r.value_json;
    }
    // The error text of a call that must fail.
    std::string err(std::string_view name, std::string_view args = "{}") {
        Reply r = call(name, args);
        EXPECT_TRUE(handled_) << name;
        EXPECT_FALSE(r.ok) << name << " answered " << r.value_json.substr(0, 200);
        return r.error;
    }

    // A later start of the program on the same data: no state of this run
    // remains.
    void restart() { state_.emplace(); }

    std::string home_;
    std::optional<AppState> state_{std::in_place};
    bool handled_ = false;
};

// {"k1":"v1",...} with each value a JSON string.
inline std::string args(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    std::string out = "{";
    bool first = true;
    for (auto& [k, v] : members) {
        if (!first) out += ",";
        first = false;
        json::write_string(out, k);
        out += ":";
        json::write_string(out, v);
    }
    return out + "}";
}

inline std::string jstr(std::string_view s) { return json::quote(s); }

}  // namespace tisko::vault::test
