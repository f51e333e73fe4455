// The vault's command table: name matching, argument taking and the order of
// checks.
#include "base/dirs.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

// Adds nothing to VaultTest, so each case starts from the state VaultTest::SetUp leaves, which the
// first is_locked answers below show to be locked.
class Dispatch : public VaultTest {};

// Only the exact lower-case name is known. Case changes, padding on either side, a prefix, an
// extension, the empty name and names handled by the desktop shell all fall through.
TEST_F(Dispatch, NamesMatchExactly) {
    // The desktop's commands are the program's table's, not the vault's.
    for (const char* name : {"Lock", "lock ", " lock", "LOCK", "loc", "lockx", "", "plugin:opener|open_url",
                             "open_browser", "toggle_pip", "export_file"}) {
        Reply r;
        // dispatch answers false for a name it does not know and leaves the Reply untouched, so
        // the same call can be offered to another table. The next line checks that neither the
        // error nor the value was filled.
        EXPECT_FALSE(dispatch(name, "{}", r)) << name;
        EXPECT_TRUE(r.error.empty() && r.value_json.empty());
    }
    // The control case: the same word, spelled exactly, is found and answers JSON null.
    EXPECT_EQ(ok("lock"), "null");
}

// init_keys leaves the vault unlocked as well as creating the profile. lock can be repeated, and
// unlock with the right password brings the unlocked state back.
TEST_F(Dispatch, LockStateCommands) {
    EXPECT_EQ(ok("is_locked"), "true");
    EXPECT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})), "true");
    EXPECT_EQ(ok("is_locked"), "false");
    EXPECT_EQ(ok("lock"), "null");
    EXPECT_EQ(ok("is_locked"), "true");
    // Locking a vault that is already locked is not an error and still answers null.
    EXPECT_EQ(ok("lock"), "null");
    EXPECT_EQ(ok("unlock", args({{"profile", "Ann"}, {"password", "pw"}})), "true");
    EXPECT_EQ(ok("is_locked"), "false");
    // Commands without arguments ignore whatever comes with them.
    for (const char* extra : {"{}", "[]", "null", "5", "{\"profile\":1}", "\"x\""}) {
        // The argument text is not checked for these commands. Arrays, scalars, null and a profile
        // of the wrong type all give the normal answer.
        EXPECT_EQ(ok("is_locked", extra), "false") << extra;
        // The list holds the single profile made above, under its cleaned name Ann.
        EXPECT_EQ(ok("list_profiles", extra), "[\"Ann\"]") << extra;
    }
    Reply r;
    // std::nullopt is how these cases send a bytes payload. A command that takes no arguments
    // accepts it, unlike load_index further down.
    ASSERT_TRUE(dispatch("is_locked", std::nullopt, r));
    EXPECT_EQ(r.value_json, "false");
}

// Each refusal reads "invalid args `<key>` for command `<name>`: <reason>", and the reason tells a
// wrong type from a missing key. An array or null in place of the object counts as an object
// without keys, so it reports the first argument taken, profile, as missing. The unlock cases show
// that order: {} names profile, and {"profile":"a"} names password.
TEST_F(Dispatch, ArgumentFailures) {
    // In the save_profile_info cases the nested info member names are case-sensitive, so Username
    // does not supply the required username. trash_retention and auto_lock_time must be whole
    // numbers and theme a string. Whatever the inner fault, the error names only info.
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    } cases[] = {
        {"unlock", "{\"profile\":5,\"password\":\"x\"}",
         "invalid args `profile` for command `unlock`: invalid type: integer `5`, expected a string"},
        {"unlock", "{}", "invalid args `profile` for command `unlock`: command unlock missing required key profile"},
        {"unlock", "{\"profile\":\"a\"}",
         "invalid args `password` for command `unlock`: command unlock missing required key password"},
        {"unlock", "[\"a\",\"b\"]",
         "invalid args `profile` for command `unlock`: command unlock missing required key profile"},
        {"unlock", "null", "invalid args `profile` for command `unlock`: command unlock missing required key profile"},
        {"init_keys", "{\"profile\":\"a\",\"password\":null}",
         "invalid args `password` for command `init_keys`: invalid type: null, expected a string"},
        {"save_note", "{\"profile\":\"a\",\"noteId\":[1],\"noteJson\":\"\"}",
         "invalid args `noteId` for command `save_note`: invalid type: sequence, expected a string"},
        {"save_index", "{\"profile\":\"a\",\"indexJson\":{\"x\":1}}",
         "invalid args `indexJson` for command `save_index`: invalid type: map, expected a string"},
        {"delete_profile", "{\"profile\":true}",
         "invalid args `profile` for command `delete_profile`: invalid type: boolean `true`, expected a string"},
        {"save_profile_info", "{\"profile\":\"a\",\"info\":{\"username\":null}}",
         "invalid args `info` for command `save_profile_info`: invalid type: null, expected a string"},
        {"save_profile_info", "{\"profile\":\"a\",\"info\":{\"Username\":\"x\"}}",
         "invalid args `info` for command `save_profile_info`: missing field `username`"},
        {"save_profile_info", "{\"profile\":\"a\",\"info\":\"x\"}",
         "invalid args `info` for command `save_profile_info`: invalid type: string \"x\", expected struct "
         "ProfileInfo"},
        {"save_profile_info", "{\"profile\":\"a\",\"info\":{\"username\":\"x\",\"trash_retention\":1.5}}",
         "invalid args `info` for command `save_profile_info`: invalid type: floating point `1.5`, expected i64"},
        {"save_profile_info", "{\"profile\":\"a\",\"info\":{\"username\":\"x\",\"auto_lock_time\":\"5\"}}",
         "invalid args `info` for command `save_profile_info`: invalid type: string \"5\", expected i64"},
        {"save_profile_info", "{\"profile\":\"a\",\"info\":{\"username\":\"x\",\"theme\":3}}",
         "invalid args `info` for command `save_profile_info`: invalid type: integer `3`, expected a string"},
    };
    // Every one of these refusals happens before any file or folder is made, so the data home is
    // still absent afterwards.
    for (const auto& c : cases) EXPECT_EQ(err(c.name, c.args), c.error) << c.name << " " << c.args;
    // Nothing of the refused calls reached the disk.
    EXPECT_FALSE(path_exists(base()));
}

// A value the reader refuses is laid at the door of the member that holds
// it, whichever argument was being taken when it was found.
TEST_F(Dispatch, AnUnreadableValueNamesItsOwnArgument) {
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"profile":"S","noteId":"s","noteJson":"emoji cut \ud83d"})",
         "invalid args `noteJson` for command `save_note`: lone leading surrogate in hex escape at line 1 column 56"},
        {R"({"noteJson":"\udc00","profile":"S","noteId":"s"})",
         "invalid args `noteJson` for command `save_note`: lone trailing surrogate in hex escape at line 1 column 19"},
        {R"({"profile":"S","noteId":"s","noteJson":"x","junk":"\q"})",
         "invalid args `junk` for command `save_note`: invalid escape at line 1 column 53"},
        {R"({"profile":"S","noteId":[1,],"noteJson":"x"})",
         "invalid args `noteId` for command `save_note`: trailing comma at line 1 column 28"},
        // A fault outside any member's value is put on the argument taken.
        {R"({"profile":"S","noteId":"s" "noteJson":"x"})",
         "invalid args `profile` for command `save_note`: expected `,` or `}` at line 1 column 29"},
        {R"({"profile":"S","noteId":"s","noteJson":"x"} x)",
         "invalid args `profile` for command `save_note`: trailing characters at line 1 column 45"},
    };
    // In the second case noteJson comes first in the text although profile is taken first. In the
    // third the fault lies in junk, which is no argument at all. Both errors still name the member
    // holding the bad value. In the last case the 43-character object is followed by a space and
    // then x at column 45.
    for (const auto& c : cases) EXPECT_EQ(err("save_note", c.args), c.error) << c.args;
    // No refused save_note created the data home.
    EXPECT_FALSE(path_exists(base()));
}

// load_index needs profile, so a bytes payload is refused, naming the first key it wanted.
// dispatch still returns true because the command name is known.
TEST_F(Dispatch, BytesPayloadIsRefusedForCommandsWithArguments) {
    Reply r;
    ASSERT_TRUE(dispatch("load_index", std::nullopt, r));
    EXPECT_EQ(r.error,
              "invalid args `profile` for command `load_index`: command load_index expected a value for key profile "
              "but the IPC call used a bytes payload");
}

// Unknown members are passed over without their types being checked. This holds for a nested one,
// for Profile (which differs from profile only in case) and for noteId given to load_index, which
// takes no such argument.
TEST_F(Dispatch, ExtraKeysAreIgnored) {
    EXPECT_EQ(ok("init_keys", "{\"zzz\":[1,{\"a\":null}],\"profile\":\"Ann\",\"password\":\"pw\",\"Profile\":3}"),
              "true");
    // Nothing has been saved, so load_index answers the empty array as a JSON string.
    EXPECT_EQ(ok("load_index", "{\"profile\":\"Ann\",\"noteId\":7}"), "\"[]\"");
}

// A string argument is decoded once, when the arguments are first read, and
// handed over whole: with its escapes, given twice (the last one counts), or
// beside a key it shares with a value of another kind.
TEST_F(Dispatch, StringArgumentsArriveDecodedAndTheLastOneCounts) {
    EXPECT_EQ(ok("init_keys", R"({"profile":"Ann","password":"pw"})"), "true");
    // The text is 5000 a's, then raw JSON escapes for a quote, a backslash, é, an emoji written as
    // a surrogate pair, newline, tab and an escaped slash, then 40 b's.
    const std::string text = std::string(5000, 'a') + R"(\"q\" \\ \u00e9\ud83d\ude00\n\t\/)" + std::string(40, 'b');
    // noteJson appears twice, and the second value replaces "first".
    EXPECT_EQ(ok("save_note", R"({"profile":"Ann","noteId":"n","noteJson":"first","noteJson":")" + text + R"("})"),
              "null");
    // The stored text is re-encoded in the reply. Quote, backslash, newline and tab come back
    // escaped, é and the emoji come back as raw UTF-8 bytes, and \/ comes back as a bare slash.
    EXPECT_EQ(ok("load_note", R"({"profile":"Ann","noteId":"n"})"), "\"" + std::string(5000, 'a') + R"(\"q\" \\ )" +
                                                                        "\xc3\xa9\xf0\x9f\x98\x80" + R"(\n\t/)" +
                                                                        std::string(40, 'b') + "\"");
    // The last noteJson is a number, so the call is refused even though an earlier occurrence was
    // a string: only the occurrence that counts is typed.
    EXPECT_EQ(err("save_note", R"({"profile":"Ann","noteId":"n","noteJson":"x","noteJson":7})"),
              "invalid args `noteJson` for command `save_note`: invalid type: integer `7`, expected a string");
    // The reverse case: an earlier value of the wrong type does no harm when a string follows it.
    EXPECT_EQ(ok("save_note", R"({"profile":"Ann","noteId":"n","noteJson":7,"noteJson":"last"})"), "null");
    EXPECT_EQ(ok("load_note", R"({"profile":"Ann","noteId":"n"})"), "\"last\"");
}

// Arguments first, then the key, then the profile name.
TEST_F(Dispatch, CheckOrderArgumentsKeyProfile) {
    // Once the lock stops answering first, the vault refuses this name with "Invalid profile
    // name".
    const std::string bad_name = "!!!";
    // Besides the bad name, each call carries an empty, path-like or dotted id, or text that is
    // not base64. While locked, all eleven answer App is locked, so the lock is checked before the
    // name, the ids and the base64. None of the calls touches the disk.
    struct Case {
        const char* name;
        std::string args;
    } keyed[] = {
        {"save_note", args({{"profile", bad_name}, {"noteId", "n1"}, {"noteJson", "x"}})},
        {"load_note", args({{"profile", bad_name}, {"noteId", ""}})},
        {"delete_note_file", args({{"profile", bad_name}, {"noteId", "../x"}})},
        {"save_index", args({{"profile", bad_name}, {"indexJson", "[]"}})},
        {"load_index", args({{"profile", bad_name}})},
        {"save_tasks", args({{"profile", bad_name}, {"tasksJson", "[]"}})},
        {"load_tasks", args({{"profile", bad_name}})},
        {"save_media", args({{"profile", bad_name}, {"mediaId", "/"}, {"mediaBytesB64", "%%"}})},
        {"load_media", args({{"profile", bad_name}, {"mediaId", "m"}})},
        {"delete_media_file", args({{"profile", bad_name}, {"mediaId", "."}})},
        {"change_password", args({{"profile", bad_name}, {"newPassword", "x"}})},
    };
    for (const auto& c : keyed) EXPECT_EQ(err(c.name, c.args), "App is locked") << c.name;
    EXPECT_FALSE(path_exists(base()));

    // A missing argument wins over the lock.
    EXPECT_EQ(err("save_note", args({{"profile", bad_name}, {"noteId", "n1"}})),
              "invalid args `noteJson` for command `save_note`: command save_note missing required key noteJson");

    // With Ann's key held, the same calls stop at the name check, before any id or base64 is
    // examined. They also stop before the held key's profile is compared; a valid other name would
    // answer App is locked, as the next case shows.
    ASSERT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})), "true");
    for (const auto& c : keyed) EXPECT_EQ(err(c.name, c.args), "Invalid profile name") << c.name;
    // Commands that need no key check the name as well.
    for (const char* name : {"delete_profile", "has_keys", "load_profile_info"})
        EXPECT_EQ(err(name, args({{"profile", bad_name}})), "Invalid profile name") << name;
}

// The held key belongs to the profile it was opened for.
TEST_F(Dispatch, KeyCommandsForAnotherProfileAnswerLocked) {
    // The second init_keys takes the place of Bob's key, so from here on Ann's key is the one
    // held.
    ASSERT_EQ(ok("init_keys", args({{"profile", "Bob"}, {"password", "b"}})), "true");
    ASSERT_EQ(ok("init_keys", args({{"profile", "Ann"}, {"password", "a"}})), "true");
    EXPECT_EQ(err("save_note", args({{"profile", "Bob"}, {"noteId", "n"}, {"noteJson", "x"}})), "App is locked");
    EXPECT_EQ(err("load_index", args({{"profile", "Bob"}})), "App is locked");
    EXPECT_EQ(err("change_password", args({{"profile", "Bob"}, {"newPassword", "x"}})), "App is locked");
    // The save refused as locked wrote nothing into Bob's notes.
    EXPECT_FALSE(path_exists(base::join_path(profile_path("Bob"), "notes/n.enc")));
    // A name that cleans to the same directory is the same profile.
    EXPECT_EQ(ok("save_note", args({{"profile", "A n n!"}, {"noteId", "n"}, {"noteJson", "x"}})), "null");
    EXPECT_EQ(ok("load_note", args({{"profile", "Ann"}, {"noteId", "n"}})), "\"x\"");
    // A failed unlock of another profile keeps the held key.
    EXPECT_EQ(err("unlock", args({{"profile", "Bob"}, {"password", "wrong"}})), "Incorrect password");
    EXPECT_EQ(ok("load_note", args({{"profile", "Ann"}, {"noteId", "n"}})), "\"x\"");
    // A successful unlock of Bob takes the held key away from Ann, whose commands then answer
    // locked.
    EXPECT_EQ(ok("unlock", args({{"profile", "Bob"}, {"password", "b"}})), "true");
    EXPECT_EQ(err("load_note", args({{"profile", "Ann"}, {"noteId", "n"}})), "App is locked");
}

}  // namespace
}  // namespace tisko::vault::test
