// The table of grants: a plugin command runs only from the window its row
// names, on a page the program serves itself.
#include <gtest/gtest.h>

#include "shell/grants.h"

using namespace tisko::shell;

namespace {

TEST(Grants, RefusalText) {
    EXPECT_EQ(acl_refusal("plugin:window|set_size"), "Command plugin:window|set_size not allowed by ACL");
}

TEST(Grants, WindowLabelsAreComparedWhole) {
    const Grant one[] = {{"plugin:opener|open_url", "main"}};
    EXPECT_TRUE(granted(one, "plugin:opener|open_url", "main", true));
    for (const char* other : {"main2", "mai", "Main", "", "*", "main "})
        EXPECT_FALSE(granted(one, "plugin:opener|open_url", other, true)) << other;
}

// A command without a row is refused, whatever else the table grants; so is
// every command from a page the program did not serve.
TEST(Grants, NothingWithoutARowOrFromAForeignPage) {
    const Grant reveal_only[] = {{"plugin:opener|reveal_item_in_dir", "main"}};
    EXPECT_FALSE(granted(reveal_only, "plugin:opener|open_url", "main", true));
    EXPECT_TRUE(granted(reveal_only, "plugin:opener|reveal_item_in_dir", "main", true));
    EXPECT_FALSE(granted(reveal_only, "plugin:opener|reveal_item_in_dir", "main", false));
    EXPECT_FALSE(granted({}, "plugin:opener|open_url", "main", true));
}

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

}  // namespace
