// Argument taking through dispatch_command: a command name picked by the
// first byte, the arguments JSON text (or a raw-bytes payload) from the rest.
// Every call answers exactly one of a JSON value or an error text, and no
// file ever lands outside the profile layout, whatever the arguments say.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/commands.h"
#include "commands.h"
#include "crypto.h"
#include "vault/dispatch.h"
#include "fs.h"
#include "fuzz_support.h"
#include "json/json.h"
#include "key_state.h"
#include "paths.h"
#include "records.h"

namespace {

namespace stdfs = std::filesystem;
using namespace tisko::vault;
using tisko::Reply;

constexpr const char* kApp = "com.tisko.notes";
const char* const kNames[] = {"list_profiles",
                              "delete_profile",
                              "has_keys",
                              "init_keys",
                              "unlock",
                              "is_locked",
                              "lock",
                              "save_note",
                              "load_note",
                              "delete_note_file",
                              "save_index",
                              "load_index",
                              "save_media",
                              "load_media",
                              "delete_media_file",
                              "save_profile_info",
                              "load_profile_info",
                              "change_password",
                              "save_tasks",
                              "load_tasks",
                              "open_browser",
                              "toggle_pip",
                              "export_file",
                              "no_such_command"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

std::string g_root, g_data, g_keys_json;
KeyBytes g_key;

// The only names the vault may make below its data directory.
bool allowed(const stdfs::path& rel) {
    std::vector<std::string> parts;
    for (const auto& p : rel) parts.push_back(p.string());
    if (parts.empty() || parts[0] != "profiles") return false;
    if (parts.size() <= 2) return true;
    const std::string& f = parts[2];
    if (parts.size() == 3) return true;  // the profile's own files and folders
    if (parts.size() == 4) return f == "notes" || f == "media";
    return false;
}

void check_layout() {
    for (const auto& entry : stdfs::directory_iterator(g_root)) {
        const std::string name = entry.path().filename().string();
        FUZZ_CHECK(name == "data" || name == "home", "stray entry %s", name.c_str());
    }
    for (const auto& entry : stdfs::directory_iterator(g_data)) {
        FUZZ_CHECK(entry.path().filename() == kApp, "stray entry %s", entry.path().c_str());
    }
    const stdfs::path base = stdfs::path(g_data) / kApp;
    if (!stdfs::exists(base)) return;
    for (auto it = stdfs::recursive_directory_iterator(base); it != stdfs::recursive_directory_iterator(); ++it) {
        const auto rel = stdfs::relative(it->path(), base);
        FUZZ_CHECK(allowed(rel), "written outside the profile layout: %s", rel.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : stdfs::temp_directory_path().string()) +
             "/tisko-fuzz-dispatch-" + std::to_string(::getpid());
    g_data = g_root + "/data";
    stdfs::create_directories(g_data);
    stdfs::create_directories(g_root + "/home");
    ::setenv("XDG_DATA_HOME", g_data.c_str(), 1);
    ::setenv("HOME", (g_root + "/home").c_str(), 1);
    // The desktop commands find neither a session bus nor a program to start.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + g_root + "/no-bus").c_str(), 1);
    ::setenv("PATH", (g_root + "/no-programs").c_str(), 1);
    // One key record for the profile "fuzz", made once (key derivation is slow).
    auto record = new_key_record("pw");
    if (!record) std::abort();
    g_key = record->key.bytes;
    g_keys_json = serialize_keys_config(record->config);
    std::atexit([] { stdfs::remove_all(g_root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const char* name = kNames[data[0] % kNameCount];
    const std::uint8_t flags = data[1];
    const std::string args(reinterpret_cast<const char*>(data + 2), size - 2);

    stdfs::remove_all(g_data);
    stdfs::create_directories(g_data);
    AppState state;
    if (flags & 1) {
        // Unlocked on the profile "fuzz", which exists with its folders.
        const std::string dir = g_data + "/" + kApp + "/profiles/fuzz";
        stdfs::create_directories(dir + "/notes");
        stdfs::create_directories(dir + "/media");
        if (fs::write_unsynced(dir + "/keys.json", g_keys_json)) std::abort();
        store_key(state, g_key, dir);
    }
    // The program's whole table: the desktop's commands run for real too,
    // with no window, no session bus and no programs to start.
    const tisko::app::CommandContext ctx{{state, kApp}, nullptr};
    Reply reply;
    std::optional<std::string_view> payload;
    if (!(flags & 2)) payload = args;
    const bool handled = tisko::app::dispatch_command(ctx, name, payload, reply);
    FUZZ_CHECK(handled == (std::string_view(name) != "no_such_command"));
    if (handled) {
        if (reply.ok) {
            FUZZ_CHECK(reply.error.empty());
            tisko::json::Reader r(reply.value_json);
            FUZZ_CHECK(r.skip_value() && r.finish(), "%s answered %s", name, reply.value_json.c_str());
        } else {
            FUZZ_CHECK(!reply.error.empty(), "%s failed without a text", name);
            FUZZ_CHECK(reply.value_json.empty());
        }
    }
    check_layout();
    return 0;
}
