// The program's permission set: which plugin commands the page may call from
// where, and which addresses the link-opener may open.
#include <gtest/gtest.h>

#include "config/description.h"
#include "shell/opener.h"
#include "shell/permissions.h"

using namespace tisko::shell;

namespace {
// Builds the permission set the program ships. On failure it reports the error and returns an
// empty set, so the test goes on and its expectations fail.
PermissionSet program_set() {
    std::string error;
    auto set = tisko::config::build_permission_set(error);
    EXPECT_TRUE(set.has_value()) << error;
    return set ? *set : PermissionSet{};
}
}  // namespace

// Only two exact command strings pass. A trailing space, a missing command or a bare "plugin:" is
// refused, so matching is not by prefix.
TEST(Permissions, OnlyTheOpenersTwoGrantsFromMainOnOwnPages) {
    const PermissionSet set = program_set();
    const CallSite main{"main", "main", true};
    EXPECT_TRUE(is_allowed(set, "plugin:opener|open_url", main));
    EXPECT_TRUE(is_allowed(set, "plugin:opener|reveal_item_in_dir", main));
    for (const char* refused : {"plugin:opener|open_path", "plugin:window|set_size", "plugin:window|close",
                                "plugin:webview|create_webview_window", "plugin:app|version",
                                "plugin:opener|", "plugin:opener", "plugin:", "plugin:opener|open_url "})
        EXPECT_FALSE(is_allowed(set, refused, main)) << refused;
    // Another window, or a page the program did not serve, gets nothing.
    EXPECT_FALSE(is_allowed(set, "plugin:opener|open_url", {"other", "other", true}));
    // "mainx" is refused, so the window pattern matches the whole label and not just its start.
    EXPECT_FALSE(is_allowed(set, "plugin:opener|open_url", {"mainx", "mainx", true}));
    EXPECT_FALSE(is_allowed(set, "plugin:opener|open_url", {"main", "main", false}));
}

TEST(Permissions, RefusalText) {
    EXPECT_EQ(acl_refusal("plugin:window|set_size"), "Command plugin:window|set_size not allowed by ACL");
    EXPECT_EQ(opener_refusal("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
}

// A command that is both granted and denied is refused; denials are checked ahead of grants.
TEST(Permissions, DenialsWinOverGrants) {
    PermissionSet set = program_set();
    set.denied.push_back("plugin:opener|open_url");
    EXPECT_FALSE(is_allowed(set, "plugin:opener|open_url", {"main", "main", true}));
}

TEST(OpenerScope, OnlyWebAndMailAddresses) {
    const PermissionSet set = program_set();
    const UrlScope& scope = set.plugin_scopes.at("opener");
    for (const char* ok : {"https://example.com/", "http://example.com/a?b#c", "mailto:someone@example.com",
                           "https://", "http://x y"})
        EXPECT_TRUE(scope.allows(ok)) << ok;
    for (const char* no : {"tel:+123456", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com",
                           "HTTPS://example.com", " https://example.com", "httpsx://a", "https:/a",
                           "data:text/html,x", "", "smb://host/share"})
        EXPECT_FALSE(scope.allows(no)) << no;
}

TEST(Glob, StarStandsForAnyRun) {
    EXPECT_TRUE(glob_match("main", "main"));
    EXPECT_FALSE(glob_match("main", "main2"));
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_TRUE(glob_match("a*c", "abbbc"));
    EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
    EXPECT_FALSE(glob_match("a*b*c", "axxbyy"));
    EXPECT_TRUE(glob_match("http://*", "http://a/b/c"));
    EXPECT_FALSE(glob_match("http://*", "http:/"));
}

// The lowercase "plugin:" prefix is required. The split happens at the first "|", so any later
// bars stay in the command.
TEST(PluginCommand, Split) {
    auto pc = split_plugin_command("plugin:opener|open_url");
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->plugin, "opener");
    EXPECT_EQ(pc->command, "open_url");
    EXPECT_FALSE(split_plugin_command("lock"));
    EXPECT_FALSE(split_plugin_command("Plugin:opener|open_url"));
    auto a = split_plugin_command("plugin:a|b|c");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->plugin, "a");
    EXPECT_EQ(a->command, "b|c");
}

// An empty asset table is enough to build the context. parse_version accepts exactly three
// dot-separated numbers, with no suffix and no missing part.
TEST(Description, MainWindowRecord) {
    std::string error;
    static const AssetTableData empty{};
    auto d = tisko::config::build_context(empty, {}, error);
    ASSERT_TRUE(d) << error;
    ASSERT_EQ(d->windows.size(), 1u);
    const WindowConfig& w = d->windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Tisko Notes");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 1000.0);
    EXPECT_EQ(w.height, 700.0);
    EXPECT_FALSE(w.center);
    EXPECT_FALSE(w.content_protected);
    EXPECT_FALSE(d->security.csp.has_value());
    EXPECT_EQ(d->identifier, "com.tisko.notes");
    // The package details come from the one file the packaging reads too.
    EXPECT_EQ(d->product_name, "Tisko Notes");
    EXPECT_EQ(d->package.name, "Tisko Notes");
    EXPECT_EQ(d->package.version, "1.1.0");
    EXPECT_EQ(d->package.authors, "you");
    EXPECT_EQ(d->package.description, "Private Notes App");
    EXPECT_EQ(d->package.major, 1u);
    EXPECT_EQ(d->package.minor, 1u);
    EXPECT_EQ(d->package.patch, 0u);
    // Output slots for parse_version; after "10.20.30" the middle one holds 20.
    unsigned a, b, c;
    EXPECT_FALSE(tisko::config::parse_version("1.1", a, b, c));
    EXPECT_FALSE(tisko::config::parse_version("1.1.0-beta", a, b, c));
    EXPECT_TRUE(tisko::config::parse_version("10.20.30", a, b, c));
    EXPECT_EQ(b, 20u);
}
