// Profile records (profile.json) and the profile directory rules.
#include "base/dirs.h"
#include "paths.h"
#include "records.h"
#include "vault_test_support.h"

namespace tisko::vault::test {
namespace {

class ProfileInfoCommands : public VaultTest {
protected:
    // Builds the argument text by hand instead of through args(), so info_json is spliced in as
    // raw JSON (an object, or a deliberately wrong one) rather than quoted as a string value.
    std::string save(std::string_view profile, std::string_view info_json) {
        return ok("save_profile_info", "{\"profile\":" + jstr(profile) + ",\"info\":" + std::string(info_json) + "}");
    }
    std::string load(std::string_view profile) { return ok("load_profile_info", args({{"profile", profile}})); }
    // Takes the cleaned directory name, e.g. "NewOne" for the profile "New One", since
    // profile_path is given the name as it lies on disk.
    std::string record_path(std::string_view cleaned) { return base::join_path(profile_path(cleaned), "profile.json"); }
};

TEST_F(ProfileInfoCommands, MissingRecordAnswersTheDefaultAndWritesNothing) {
    const char* expected =
        "{\"username\":\"My Notes!\",\"avatar\":null,\"theme\":\"light\",\"trash_retention\":null,"
        "\"auto_lock_time\":null}";
    // The default takes username from the name exactly as given ("My Notes!", not the cleaned
    // "MyNotes") and theme "light"; asking twice gives the same answer.
    EXPECT_EQ(load("My Notes!"), expected);
    EXPECT_EQ(load("My Notes!"), expected);
    // No data directory exists afterwards, so a load of a missing record creates nothing, not even
    // the folders above it.
    EXPECT_FALSE(path_exists(base()));
}

TEST_F(ProfileInfoCommands, SaveCreatesTheDirectoryAndRoundTrips) {
    EXPECT_EQ(save("New One", "{\"username\":\"New One\",\"trash_retention\":30,\"auto_lock_time\":5,\"x\":[1]}"),
              "null");
    const std::string dir = profile_path("NewOne");
    // Only profile.json is written: saving a record makes no key record and no document folders.
    EXPECT_EQ(fs::list_dir(dir).value(), std::vector<std::string>{"profile.json"});
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The unknown field "x" is dropped, the absent avatar and theme are stored as null (theme does
    // not get the "light" of a missing record), and the fields keep one fixed order.
    const char* stored =
        "{\"username\":\"New One\",\"avatar\":null,\"theme\":null,\"trash_retention\":30,\"auto_lock_time\":5}";
    EXPECT_EQ(read_all(record_path("NewOne")), stored);
    EXPECT_EQ(load("New One"), stored);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(save("New One", load("New One")), "null");
    EXPECT_EQ(read_all(record_path("NewOne")), stored);
    // Works while locked, and whole numbers of either sign are kept.
    EXPECT_EQ(ok("is_locked"), "true");
    EXPECT_EQ(save("New One",
                   "{\"username\":\"\",\"avatar\":\"data:image/png;base64,AA==\",\"theme\":\"dark\","
                   "\"trash_retention\":-9223372036854775808,\"auto_lock_time\":0}"),
              "null");
    EXPECT_EQ(load("New One"),
              "{\"username\":\"\",\"avatar\":\"data:image/png;base64,AA==\",\"theme\":\"dark\","
              "\"trash_retention\":-9223372036854775808,\"auto_lock_time\":0}");
}

TEST_F(ProfileInfoCommands, EscapesRoundTrip) {
    // Mixes a quote, a backslash followed by n, a real newline, a tab, control byte 0x01, a slash,
    // a non-ASCII letter and a four-byte emoji, one of each escape case.
    const std::string name = "q\"b\\n\nt\t\x01/Ä\xf0\x9f\x98\x80";
    EXPECT_EQ(save("Ann", "{\"username\":" + jstr(name) + "}"), "null");
    const std::string text = read_all(record_path("Ann"));
    EXPECT_TRUE(text.starts_with("{\"username\":\"q\\\"b\\\\n\\nt\\t\\u0001/Ä\xf0\x9f\x98\x80\",\"avatar\":null,"))
        << text;
    EXPECT_EQ(parse_profile_info(text).value().username, name);
}

TEST_F(ProfileInfoCommands, StoredRecordRules) {
    ASSERT_FALSE(fs::make_dirs(profile_path("Ann")).has_value());
    // The stored record is read strictly: surrounding whitespace passes and keys are matched
    // case-sensitively ("Username" is ignored), but a repeated key, a missing username, trailing
    // text, a non-object, a float where an integer belongs and bytes that are not UTF-8 each fail
    // with the parser's exact text.
    struct Case {
        const char* text;
        const char* answer;  // nullptr: fails with error
        const char* error;
    } cases[] = {
        {"{\"username\":\"u\"}",
         "{\"username\":\"u\",\"avatar\":null,\"theme\":null,\"trash_retention\":null,\"auto_lock_time\":null}",
         nullptr},
        {" \n{\"theme\":\"dark\",\"username\":\"u\",\"Username\":1}\n",
         "{\"username\":\"u\",\"avatar\":null,\"theme\":\"dark\",\"trash_retention\":null,\"auto_lock_time\":null}",
         nullptr},
        {"{\"username\":\"u\",\"theme\":\"a\",\n\"theme\":\"b\"}", nullptr,
         "duplicate field `theme` at line 2 column 8"},
        {"{\"avatar\":null}", nullptr, "missing field `username` at line 1 column 15"},
        {"", nullptr, "EOF while parsing a value at line 1 column 0"},
        {"{\"username\":\"u\"} {}", nullptr, "trailing characters at line 1 column 18"},
        {"[]", nullptr, "invalid type: sequence, expected struct ProfileInfo at line 1 column 2"},
        {"{\"username\":\"u\",\"trash_retention\":1e2}", nullptr,
         "invalid type: floating point `100.0`, expected i64 at line 1 column 37"},
        {"\xff", nullptr, "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        // Rewritten each round, so every case starts from its own text alone.
        write_all(record_path("Ann"), c.text);
        Reply r = call("load_profile_info", args({{"profile", "Ann"}}));
        if (c.answer) {
            EXPECT_TRUE(r.ok) << c.text << " " << r.error;
            EXPECT_EQ(r.value_json, c.answer) << c.text;
        } else {
            EXPECT_FALSE(r.ok) << c.text;
            EXPECT_EQ(r.error, c.error) << c.text;
        }
        // A damaged record is never replaced.
        EXPECT_EQ(read_all(record_path("Ann")), c.text);
    }
}

// The argument is read as a map: a field given twice keeps its last value,
// and an earlier copy of the wrong type is not looked at.
TEST_F(ProfileInfoCommands, FieldRepeatedInTheArgumentKeepsItsLastValue) {
    // username first comes as a number and auto_lock_time first as a string; since only the last
    // copy of each field is read, neither wrong type is refused.
    EXPECT_EQ(save("Ann",
                   "{\"username\":5,\"theme\":\"dark\",\"username\":\"last\",\"theme\":null,"
                   "\"auto_lock_time\":\"x\",\"auto_lock_time\":7}"),
              "null");
    // theme is null from its last copy, not the earlier "dark".
    EXPECT_EQ(load("Ann"),
              "{\"username\":\"last\",\"avatar\":null,\"theme\":null,\"trash_retention\":null,\"auto_lock_time\":7}");
    // The last copy decides a refusal too.
    EXPECT_EQ(err("save_profile_info", "{\"profile\":\"Ann\",\"info\":{\"username\":\"a\",\"username\":[]}}"),
              "invalid args `info` for command `save_profile_info`: invalid type: sequence, expected a string");
}

TEST_F(ProfileInfoCommands, RefusedInfoWritesNothing) {
    // The missing username is reported although "!!" also cleans to an empty name, so the info is
    // checked before the profile name.
    EXPECT_EQ(err("save_profile_info", "{\"profile\":\"!!\",\"info\":{\"avatar\":null}}"),
              "invalid args `info` for command `save_profile_info`: missing field `username`");
    // With valid info, "!!" is refused because cleaning leaves no characters.
    EXPECT_EQ(err("save_profile_info", "{\"profile\":\"!!\",\"info\":{\"username\":\"u\"}}"), "Invalid profile name");
    EXPECT_FALSE(path_exists(base()));
}

// A plain file where the profile directory, or the profiles folder above it,
// should be: both commands that create profile directories answer the
// system's text for it, and the file stays.
TEST_F(ProfileInfoCommands, AFileInThePlaceOfAFolderIsReported) {
    // Two blocked places in turn: a file named "profiles" in the data directory, then a file where
    // the directory of "Ann" belongs.
    for (const std::string& blocked : {base::join_path(base(), "profiles"), profile_path("Ann")}) {
        (void)fs::remove_tree(base());
        // Only the parent of the blocked path is made, so the plain file can be written there.
        ASSERT_FALSE(fs::make_dirs(blocked.substr(0, blocked.rfind('/'))).has_value());
        write_all(blocked, "x");
        EXPECT_EQ(err("save_profile_info", "{\"profile\":\"Ann\",\"info\":{\"username\":\"u\"}}"),
                  "Not a directory (os error 20)")
            << blocked;
        EXPECT_EQ(err("init_keys", args({{"profile", "Ann"}, {"password", "pw"}})), "Not a directory (os error 20)")
            << blocked;
        EXPECT_EQ(read_all(blocked), "x");
        // The failed init_keys leaves no key held.
        EXPECT_EQ(ok("is_locked"), "true");
    }
}

TEST_F(ProfileInfoCommands, ADirectoryInTheWayIsReported) {
    // Creating directories down to record_path makes profile.json itself a directory.
    ASSERT_FALSE(fs::make_dirs(record_path("Ann")).has_value());
    EXPECT_EQ(err("save_profile_info", "{\"profile\":\"Ann\",\"info\":{\"username\":\"u\"}}"),
              "Is a directory (os error 21)");
    // Loading reports the same system error instead of the default record, so only a missing
    // record answers the default.
    EXPECT_EQ(err("load_profile_info", args({{"profile", "Ann"}})), "Is a directory (os error 21)");
}

// Letters and digits of any script survive, number forms such as ² ½ Ⅻ included, as do underscore
// and hyphen; spaces, punctuation, path separators, control characters and emoji are removed, and
// a name of nothing else cleans to "".
TEST(ProfileNames, CleaningKeepsLettersAndDigitsOfAnyScript) {
    struct Case {
        const char* name;
        const char* cleaned;
    } cases[] = {
        {"Ana María", "AnaMaría"},
        {"  x  ", "x"},
        {"a/../b", "ab"},
        {"My Notes!", "MyNotes"},
        {"under_score-dash", "under_score-dash"},
        {"Zoë Ω Ж 李 ١٢٣", "ZoëΩЖ李١٢٣"},
        {"x²½Ⅻ", "x²½Ⅻ"},
        {"tab\there\nnl", "tabherenl"},
        {"e\xcc\x81", "e"},  // the combining acute is not Alphabetic
        {"\xe0\xa4\x95\xe0\xa4\xbf", "\xe0\xa4\x95\xe0\xa4\xbf"},  // Devanagari vowel sign is Alphabetic
        {"...", ""},
        {"", ""},
        {"!!!", ""},
        {"\xf0\x9f\x98\x80\xf0\x9f\x8e\x89", ""},
        {"\\.:*?\"<>|", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_profile_name(c.name), c.cleaned) << c.name;
}

TEST(ProfileNames, DataDirectoryFollowsTheEnvironment) {
    // Both variables are copied into strings before any setenv, which may invalidate the returned
    // pointers, and are put back at the end so later tests see the real environment.
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const char* old_home = std::getenv("HOME");
    std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    ::setenv("HOME", "/home/tester", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    // An absolute XDG_DATA_HOME is the base; the app id and then profiles/<cleaned name> are
    // appended to it.
    EXPECT_EQ(profile_dir(kAppId, "Ann").value(), "/data/com.tisko.notes/profiles/Ann");
    ::setenv("XDG_DATA_HOME", "relative/dir", 1);
    // A relative XDG_DATA_HOME is ignored, falling back to HOME/.local/share.
    EXPECT_EQ(base_dir(kAppId).value(), "/home/tester/.local/share/com.tisko.notes");
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(base_dir(kAppId).value(), "/home/tester/.local/share/com.tisko.notes");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "", 1);
    // Falls back to the user database.
    auto from_db = base_dir(kAppId);
    // With HOME empty, base_dir still succeeds; only the suffix is checked because the home
    // directory from the user database differs by machine.
    ASSERT_TRUE(from_db);
    EXPECT_TRUE(from_db->ends_with("/.local/share/com.tisko.notes"));
    // profile_dir cleans the name too: "!!" leaves nothing and is refused.
    EXPECT_EQ(profile_dir(kAppId, "!!").error(), "Invalid profile name");
    if (old_xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    else ::unsetenv("HOME");
}

}  // namespace
}  // namespace tisko::vault::test
