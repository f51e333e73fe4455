/*
 * Finds the user's home directory and the XDG data and cache directories under it. home_dir tries
 * $HOME first and then the password database entry for the real user id. xdg_home takes an
 * absolute XDG variable as it stands, and otherwise joins a fixed relative path onto that home
 * with join_path.
 */
#include "base/dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tisko::base {

namespace {

std::optional<std::string> xdg_home(const char* variable, std::string_view below_home) {
    const char* xdg = std::getenv(variable);
    // Checking only the first byte rejects both an empty value and a relative one, so "" or "data"
    // falls back to the home-based default.
    if (xdg && xdg[0] == '/') return std::string(xdg);
    auto home = home_dir();
    if (!home) return std::nullopt;
    return join_path(*home, below_home);
}

}  // namespace

std::string join_path(std::string_view a, std::string_view b) {
    std::string out(a);
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(b);
    return out;
}

std::optional<std::string> home_dir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit, and then a 16384-byte buffer is used.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
}

std::optional<std::string> data_home() { return xdg_home("XDG_DATA_HOME", ".local/share"); }

std::optional<std::string> cache_home() { return xdg_home("XDG_CACHE_HOME", ".cache"); }

}  // namespace tisko::base
