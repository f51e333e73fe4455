// The link-opener plugin's texts and the page script it puts into every page.
#include <gtest/gtest.h>

#include "opener_plugin.h"

namespace {

TEST(Opener, RefusalText) {
    EXPECT_EQ(tisko::app::opener_refusal("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
}

// Clicked links of every scheme the opener opens are taken from the page.
TEST(Opener, ClickScriptTakesEverySchemeOfTheTable) {
    const std::string script = tisko::app::opener_click_script("__X__");
    EXPECT_NE(script.find("var protocols = ['http:', 'https:', 'mailto:', 'tel:'];"), std::string::npos);
    EXPECT_NE(script.find("var internals = window.__X__;"), std::string::npos);
}

}  // namespace
