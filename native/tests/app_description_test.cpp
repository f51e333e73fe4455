// The program's compiled-in description and its grants.
#include <gtest/gtest.h>

#include "config/description.h"
#include "shell/grants.h"

using namespace tisko::shell;

namespace {

// Checks which plugin commands the grant set allows. The arguments are the command, the window
// label and whether the page is the program's own.
TEST(Grants, OnlyTheOpenersTwoGrantsFromMainOnOwnPages) {
    const auto set = tisko::config::grants();
    EXPECT_TRUE(granted(set, "plugin:opener|open_url", "main", true));
    EXPECT_TRUE(granted(set, "plugin:opener|reveal_item_in_dir", "main", true));
    // Among the refused names are other commands of the same plugins, partial names and a name
    // with a trailing space; a command is granted only by its exact full name.
    for (const char* refused : {"plugin:opener|open_path", "plugin:window|set_size", "plugin:window|close",
                                "plugin:webview|create_webview_window", "plugin:app|version", "plugin:opener|",
                                "plugin:opener", "plugin:", "plugin:opener|open_url "})
        EXPECT_FALSE(granted(set, refused, "main", true)) << refused;
    // Another window, or a page the program did not serve, gets nothing.
    EXPECT_FALSE(granted(set, "plugin:opener|open_url", "other", true));
    // The window label must match exactly; "mainx" does not count as main.
    EXPECT_FALSE(granted(set, "plugin:opener|open_url", "mainx", true));
    EXPECT_FALSE(granted(set, "plugin:opener|open_url", "main", false));
}

TEST(Description, MainWindowRecord) {
    std::string error;
    static const AssetTableData empty{};
    // Builds the description from an empty asset table and no second argument; error holds the
    // reason if building fails.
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
    EXPECT_EQ(d->identifier, "com.tisko.notes");
    // The package details come from the one file the packaging reads too.
    EXPECT_EQ(d->product_name, "Tisko Notes");
    EXPECT_EQ(d->version.major, 1u);
    EXPECT_EQ(d->version.minor, 1u);
    EXPECT_EQ(d->version.patch, 0u);
    EXPECT_EQ(d->names.scheme, "tisko");
    EXPECT_EQ(d->names.message_handler, "tiskoShell");
    // Compares data pointers: the description refers to the same grant table as config::grants(),
    // not to a copy.
    EXPECT_EQ(d->grants.data(), tisko::config::grants().data());
    unsigned a, b, c;
    // parse_version wants exactly three dot-separated numbers, so two parts or a pre-release
    // suffix are refused, while numbers with several digits are accepted.
    EXPECT_FALSE(tisko::config::parse_version("1.1", a, b, c));
    EXPECT_FALSE(tisko::config::parse_version("1.1.0-beta", a, b, c));
    EXPECT_TRUE(tisko::config::parse_version("10.20.30", a, b, c));
    EXPECT_EQ(b, 20u);
}

}  // namespace
