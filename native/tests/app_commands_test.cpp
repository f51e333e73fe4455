// The program's command table: the vault's commands and the desktop's, one
// frame for their arguments.
#include "app/commands.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

// Sends each call through the program's whole command table rather than the vault's alone. The
// context's second part is null, and the toggle_pip test shows that this leaves no window.
class Commands : public VaultTest {
protected:
    // The result is whether the name was handled at all, apart from whether the call then
    // succeeded.
    bool dispatch(std::string_view name, std::optional<std::string_view> args, Reply& reply) override {
        return app::dispatch_command(app::CommandContext{{*state_, kAppId}, nullptr}, name, args, reply);
    }
};

// Near misses are not handled: other case, a leading or trailing space, a prefix, or a plugin
// command name.
TEST_F(Commands, NamesMatchExactly) {
    for (const char* name : {"Open_browser", "toggle_pip ", " export_file", "TOGGLE_PIP", "export", "",
                             "plugin:opener|open_url", "open_url"}) {
        Reply r;
        EXPECT_FALSE(dispatch(name, "{}", r)) << name;
        // An unhandled name leaves the reply untouched, with no error text and no value.
        EXPECT_TRUE(r.error.empty() && r.value_json.empty());
    }
}

// Checks that every name in the table is handled, even when its arguments cannot be read.
TEST_F(Commands, AllTwentyThreeCommandsAreHandled) {
    const char* names[] = {"list_profiles",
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
                           "export_file"};
    // "[]" is an array, not an argument object, so each command must still be handled and then
    // either answer or refuse with a text.
    for (const char* name : names) {
        // Called without arguments: handled, and refused or answered, never
        // left without an answer.
        Reply r = call(name, "[]");
        EXPECT_TRUE(handled_) << name;
        EXPECT_TRUE(r.ok || !r.error.empty()) << name;
    }
}

// Each refusal names the argument and the command, followed by the reader's text. A missing key
// has its own wording, and "URL" does not match "url", because keys are case-sensitive.
TEST_F(Commands, ArgumentFailures) {
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    } cases[] = {
        {"toggle_pip", "{\"enable\":\"true\"}",
         "invalid args `enable` for command `toggle_pip`: invalid type: string \"true\", expected a boolean"},
        {"toggle_pip", "{}",
         "invalid args `enable` for command `toggle_pip`: command toggle_pip missing required key enable"},
        {"export_file", "{\"defaultFilename\":\"a.md\",\"content\":[1,256]}",
         "invalid args `content` for command `export_file`: invalid value: integer `256`, expected u8"},
        {"export_file", "{\"defaultFilename\":\"a.md\",\"content\":[-1]}",
         "invalid args `content` for command `export_file`: invalid value: integer `-1`, expected u8"},
        {"export_file", "{\"defaultFilename\":\"a.md\",\"content\":[1.5]}",
         "invalid args `content` for command `export_file`: invalid type: floating point `1.5`, expected u8"},
        {"export_file", "{\"defaultFilename\":\"a.md\",\"content\":[\"1\"]}",
         "invalid args `content` for command `export_file`: invalid type: string \"1\", expected u8"},
        {"export_file", "{\"defaultFilename\":\"a.md\",\"content\":\"abc\"}",
         "invalid args `content` for command `export_file`: invalid type: string \"abc\", expected a sequence"},
        {"export_file", "{\"content\":[]}",
         "invalid args `defaultFilename` for command `export_file`: command export_file missing required key "
         "defaultFilename"},
        {"open_browser", "{\"URL\":\"x\"}",
         "invalid args `url` for command `open_browser`: command open_browser missing required key url"},
    };
    // Since every case is refused while its arguments are read, no vault directory may appear
    // afterwards.
    for (const auto& c : cases) EXPECT_EQ(err(c.name, c.args), c.error) << c.name << " " << c.args;
    // Nothing of the refused calls reached the disk.
    EXPECT_FALSE(path_exists(base()));
}

// Without a window, picture-in-picture says so.
TEST_F(Commands, TogglePipWithoutAWindow) {
    // Well-formed arguments get past parsing, so this text comes from the missing window, not from
    // the arguments.
    EXPECT_EQ(err("toggle_pip", "{\"enable\":true}"), "No window to switch to picture-in-picture");
}

// Checks that a very long byte array is read all the way to the end before the call is refused.
TEST_F(Commands, LargeByteArrayIsWalkedToItsLastElement) {
    // The fault sits in the last of two million elements, so the refusal
    // shows the whole array was read (without calling the save dialog).
    std::string big = "{\"defaultFilename\":\"a.md\",\"content\":[";
    // Values cycle through 0 to 255, all valid u8, so only the final 256 can be refused.
    for (int i = 0; i < 2000000; ++i) {
        big += std::to_string(i % 256);
        big += ",";
    }
    big += "256]}";
    // The text names integer 256, which proves the two million earlier values were each accepted.
    EXPECT_EQ(err("export_file", big),
              "invalid args `content` for command `export_file`: invalid value: integer `256`, expected u8");
}

}  // namespace
}  // namespace tisko::vault::test
