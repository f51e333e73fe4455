// Picture-in-picture geometry and steps, the save dialog's filter and
// suggested name, and the browser link's address rule.
#include "desktop/export.h"
#include "desktop/links.h"
#include "desktop/window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tisko::desktop;

namespace {

// Table-driven tests pin the desktop rules that need no real window. They cover where pip_position
// puts the small window on a monitor, and in what order toggle_pip calls a WindowHost and where it
// stops on an error. They also cover which save filter a file name picks, how suggested_save_name
// flattens a name, and which addresses browser_address_allowed, opener_allows and
// without_mail_attachments accept or rewrite. RecordingWindow stands in for the window: it logs
// each call as text and answers an error for the one operation named in its fail field, so each
// test compares the whole call log with an expected list.
struct PipCase {
    const char* what;
    std::optional<MonitorInfo> monitor;
    std::optional<Point> expected;
};

// Every expected point follows one rule: the monitor's size divided by its scale, less 400 across
// and 500 down, plus the monitor's origin taken unscaled. For example, 2560x1600 at scale 2 from
// (-1280, 1080) gives 1280-400=880 and 800-500=300, so (-400, 1380). No monitor, or a scale of
// zero, yields no point.
TEST(PipPosition, PlacesTheCornerOnTheWindowsMonitor) {
    const std::vector<PipCase> cases = {
        {"1920x1080 at scale 1", MonitorInfo{1920, 1080, 1.0, 0, 0}, Point{1520, 580}},
        {"3840x2160 at scale 2 is the same logical place", MonitorInfo{3840, 2160, 2.0, 0, 0}, Point{1520, 580}},
        {"2560x1440 at scale 1.5", MonitorInfo{2560, 1440, 1.5, 0, 0}, Point{2560 / 1.5 - 400, 1440 / 1.5 - 500}},
        {"a second monitor right of a 1920 wide one", MonitorInfo{1280, 1024, 1.0, 1920, 0}, Point{1920 + 880, 524}},
        {"a scale-2 monitor below and left of the origin", MonitorInfo{2560, 1600, 2.0, -1280, 1080},
         Point{-1280 + 880, 1080 + 300}},
        {"no monitor", std::nullopt, std::nullopt},
        {"a monitor without a usable scale", MonitorInfo{1920, 1080, 0.0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = pip_position(c.monitor);
        // ASSERT rather than EXPECT, so the dereferences below only run when both sides hold a
        // point.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // EXPECT_DOUBLE_EQ allows a few units of rounding, which the scale-1.5 case needs
            // because 2560/1.5 is not exact.
            EXPECT_DOUBLE_EQ(got->x, c.expected->x);
            EXPECT_DOUBLE_EQ(got->y, c.expected->y);
        }
    }
}

// Records every window operation in order and fails the one it is told to.
class RecordingWindow : public WindowHost {
public:
    std::vector<std::string> calls;
    std::string fail;  // name of the operation that answers an error
    std::optional<MonitorInfo> monitor = MonitorInfo{1920, 1080, 1.0, 0, 0};

    // The call is logged before the failure check, so a failing step still appears as the last
    // entry of the log. An empty fail matches no operation name, and the error text is "cannot "
    // plus the name.
    std::optional<std::string> answer(const std::string& op, const std::string& call) {
        calls.push_back(call);
        if (op == fail) return "cannot " + op;
        return std::nullopt;
    }
    std::optional<std::string> set_always_on_top(bool on) override {
        return answer("top", std::string("top ") + (on ? "on" : "off"));
    }
    std::optional<std::string> set_size(double w, double h) override {
        // int() truncates, so the log reads as whole numbers, such as "size 380x480".
        return answer("size", "size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
    }
    std::optional<std::string> set_position(double x, double y) override {
        return answer("move", "move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    std::optional<std::string> center() override { return answer("center", "center"); }
    // Fetching the monitor is logged but never fails; it answers nullopt only when a test clears
    // the monitor field.
    std::optional<MonitorInfo> current_monitor() override {
        calls.push_back("monitor");
        return monitor;
    }
};

// Enabling runs top on, size 380x480, monitor, then move. Without a monitor the move is skipped
// and the call still succeeds. Disabling runs top off, size 1000x700, then center. A failing step
// ends the log at itself, and its text becomes the result.
TEST(TogglePip, RunsItsStepsInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        bool enable;
        std::string fail;
        bool has_monitor;
        std::vector<std::string> calls;
        std::optional<std::string> answer;
    };
    const std::vector<Case> cases = {
        {true, "", true, {"top on", "size 380x480", "monitor", "move 1520,580"}, std::nullopt},
        {true, "", false, {"top on", "size 380x480", "monitor"}, std::nullopt},
        {true, "top", true, {"top on"}, "cannot top"},
        {true, "size", true, {"top on", "size 380x480"}, "cannot size"},
        {true, "move", true, {"top on", "size 380x480", "monitor", "move 1520,580"}, "cannot move"},
        {false, "", true, {"top off", "size 1000x700", "center"}, std::nullopt},
        {false, "size", true, {"top off", "size 1000x700"}, "cannot size"},
        {false, "center", true, {"top off", "size 1000x700", "center"}, "cannot center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.enable ? "enable" : "disable") + " failing " + c.fail);
        // A fresh window per case keeps one case's log out of the next.
        RecordingWindow window;
        window.fail = c.fail;
        if (!c.has_monitor) window.monitor = std::nullopt;
        EXPECT_EQ(toggle_pip(&window, c.enable), c.answer);
        EXPECT_EQ(window.calls, c.calls);
    }
}

// Enabling twice repeats all four steps rather than skipping the second time, so nothing is
// remembered between calls.
TEST(TogglePip, KeepsNoStateBetweenCalls) {
    RecordingWindow window;
    ASSERT_EQ(toggle_pip(&window, true), std::nullopt);
    ASSERT_EQ(toggle_pip(&window, true), std::nullopt);
    ASSERT_EQ(toggle_pip(&window, false), std::nullopt);
    const std::vector<std::string> expected = {"top on",  "size 380x480",  "monitor", "move 1520,580",
                                               "top on",  "size 380x480",  "monitor", "move 1520,580",
                                               "top off", "size 1000x700", "center"};
    EXPECT_EQ(window.calls, expected);
}

// Only the exact lower-case endings listed pick a filter, and only the text after the last dot
// counts. So "a.tar.json" is JSON, "Plan.md.bak" has none, and a bare ".md" still counts, but "md"
// with no dot does not.
TEST(SaveFilter, ChosenByTheNamesEndingCaseSensitively) {
    struct Case {
        const char* name;
        const char* filter;  // nullptr: none
        const char* extension;
    };
    const Case cases[] = {
        {"Plan.md", "Markdown", "md"},
        {"Plan.txt", "Text", "txt"},
        {"Plan.html", "HTML", "html"},
        {"Plan.pdf", "PDF", "pdf"},
        {"Plan.doc", "Word Document", "doc"},
        {"a.tar.json", "JSON", "json"},
        {".md", "Markdown", "md"},
        {"Plan.MD", nullptr, nullptr},
        {"Plan", nullptr, nullptr},
        {"Plan.docx", nullptr, nullptr},
        {"Plan.htm", nullptr, nullptr},
        {"Plan.md.bak", nullptr, nullptr},
        {"md", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = save_filter_for(c.name);
        if (c.filter == nullptr) {
            EXPECT_FALSE(f.has_value());
        } else {
            ASSERT_TRUE(f.has_value());
            EXPECT_EQ(f->name, c.filter);
            EXPECT_EQ(f->extension, c.extension);
        }
    }
}

// Each '/' and the NUL byte become '_'. Dots and multi-byte UTF-8 stay, so "../../x.md" only loses
// its separators.
TEST(SuggestedSaveName, IsNeverAPath) {
    EXPECT_EQ(suggested_save_name("Plan.md"), "Plan.md");
    EXPECT_EQ(suggested_save_name("Trip/2024.md"), "Trip_2024.md");
    EXPECT_EQ(suggested_save_name("/etc/passwd"), "_etc_passwd");
    EXPECT_EQ(suggested_save_name("../../x.md"), ".._.._x.md");
    // The explicit length 7 keeps the embedded NUL; a plain C string would end after "a".
    EXPECT_EQ(suggested_save_name(std::string("a\0b.txt", 7)), "a_b.txt");
    EXPECT_EQ(suggested_save_name("Caf\xC3\xA9 \xE2\x80\x94 notes.md"), "Caf\xC3\xA9 \xE2\x80\x94 notes.md");
    EXPECT_EQ(suggested_save_name(""), "");
}

TEST(BrowserAddress, OnlyWebAndMailAddressesPass) {
    const char* allowed[] = {
        "https://example.org/credits",
        "http://example.org",
        "HTTPS://EXAMPLE.ORG",
        "Http://x",
        "mailto:someone@example.org",
        "MailTo:someone@example.org?subject=hi there",
        "https://example.org/a b?q='x'&y=\"z\";$(rm -rf ~)",
    };
    const char* refused[] = {
        "file:///etc/passwd",
        "/usr/share/applications/org.gnome.Terminal.desktop",
        "terminal.desktop",
        "javascript:alert(1)",
        "data:text/html,<script>alert(1)</script>",
        "ftp://example.org",
        "tel:+4912345",
        "smb://server/share",
        " https://example.org",
        "https//example.org",
        "https",
        "--help",
        ":",
        "",
        "ht tps://example.org",
    };
    for (const char* u : allowed) EXPECT_TRUE(browser_address_allowed(u)) << u;
    for (const char* u : refused) EXPECT_FALSE(browser_address_allowed(u)) << u;
    // A NUL byte inside an otherwise allowed address refuses it.
    EXPECT_FALSE(browser_address_allowed(std::string("https://a\0b", 11)));
}

// The link-opener's check: byte for byte, "://" after a web scheme, ":"
// after the mail and telephone schemes.
TEST(OpenerAddress, OnlyWebMailAndTelephoneAddresses) {
    for (const char* ok : {"https://example.com/", "http://example.com/a?b#c", "mailto:someone@example.com", "https://",
                           "http://x y", "http://a/b/c", "mailto:", "tel:+123456", "tel:"})
        EXPECT_TRUE(opener_allows(ok)) << ok;
    for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "HTTPS://example.com",
                           " https://example.com", "httpsx://a", "https:/a", "http:/", "data:text/html,x", "",
                           "smb://host/share", "TEL:+1", "telnet://host", "tel", "sms:+1"})
        EXPECT_FALSE(opener_allows(no)) << no;
}

// A mail address loses the fields that would attach a local file, in any
// case and however escaped; the rest of it, and every other address, stays
// as it stands.
TEST(MailAttachments, AreLeftOutOfMailAddressesOnly) {
    // Only parameters whose name decodes to attach or attachment in any case are dropped, with
    // their value, even with no "=". Names that merely contain attach, and encoded text inside
    // values, stay. The query is split on '&' and the kept pieces are rejoined, so empty pieces
    // survive ("Hi&&attach=x&" gives "Hi&&"). When nothing is left, the '?' goes too.
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:a@example.org?subject=Hi&attach=/etc/passwd", "mailto:a@example.org?subject=Hi"},
        {"mailto:a@example.org?attach=/etc/passwd&subject=Hi", "mailto:a@example.org?subject=Hi"},
        {"mailto:a@example.org?ATTACHMENT=%2Fetc%2Fpasswd", "mailto:a@example.org"},
        {"MailTo:a@example.org?Attach=x&body=b&attachment=y&cc=c", "MailTo:a@example.org?body=b&cc=c"},
        {"mailto:a@example.org?att%61ch=/etc/passwd&%41TTACHMENT=~/.ssh/id_rsa", "mailto:a@example.org"},
        {"mailto:a@example.org?attach", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=attach%3D/etc/passwd", "mailto:a@example.org?subject=attach%3D/etc/passwd"},
        {"mailto:a@example.org?attached=1&xattach=2&subject=a?b",
         "mailto:a@example.org?attached=1&xattach=2&subject=a?b"},
        {"mailto:a@example.org?subject=Hi&&attach=x&", "mailto:a@example.org?subject=Hi&&"},
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"https://example.org/?attach=/etc/passwd", "https://example.org/?attach=/etc/passwd"},
        {"tel:+1?attach=x", "tel:+1?attach=x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(without_mail_attachments(in), out) << in;
}

}  // namespace
