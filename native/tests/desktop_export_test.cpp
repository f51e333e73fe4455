// Export through the save dialog, run for real: a session bus of the test's
// own, either without a desktop portal (so the stand-in zenity on the search
// path is asked) or with a stand-in portal that answers over D-Bus.
#include "desktop/export.h"
#include "desktop_test_support.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

using namespace tisko::desktop;
using namespace tisko::test;

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Fields are built in declaration order: dir first, so that bin, out and the bus can live inside
// it. The ScopedEnv members then point the bus address, PATH and STANDIN_DIR at them for the
// length of each test.
class ExportFile : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp writes the zenity script into bin, which PATH lists first, so export_file finds
        // that script before any system zenity.
        mkdir(bin.c_str(), 0755);
        mkdir(out.c_str(), 0755);
        // Records its arguments, prints the answer it was given and exits
        // with the status it was given (0 when none).
        write_file(bin + "/zenity",
                   "#!/bin/sh\n"
                   "PATH=/usr/bin:/bin\n"
                   "printf '%s\\0' \"$@\" > \"$STANDIN_DIR/zenity.args\"\n"
                   "[ -f \"$STANDIN_DIR/zenity.answer\" ] && cat \"$STANDIN_DIR/zenity.answer\"\n"
                   "exit $(cat \"$STANDIN_DIR/zenity.status\" 2>/dev/null || echo 0)\n",
                   0755);
    }

    // The script prints the answer file and exits with the status file's number. The trailing
    // newline matches a dialog's printed line, and the empty-answer test relies on it leaving just
    // a newline.
    void zenity_answers(const std::string& path, int status = 0) {
        write_file(dir / "zenity.answer", path + "\n");
        write_file(dir / "zenity.status", std::to_string(status));
    }
    // Status 1 with no answer is what the tests treat as a cancel, as opposed to 255, which the
    // tests treat as a failure.
    void zenity_cancels() { write_file(dir / "zenity.status", "1"); }
    // nullopt means the script never ran; otherwise the arguments come back split on the NUL bytes
    // the script's printf wrote.
    std::optional<std::vector<std::string>> zenity_args() {
        auto s = read_file(dir / "zenity.args");
        if (!s) return std::nullopt;
        return split_nul(*s);
    }

    TempDir dir;
    std::string bin = dir / "bin";
    std::string out = dir / "out";
    // A private session bus on which, until a StandInPortal is created, nobody owns the portal's
    // name.
    PrivateBus bus{dir};
    ScopedEnv bus_env{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
    ScopedEnv path_env{"PATH", bin + ":/usr/bin:/bin"};
    ScopedEnv standin_env{"STANDIN_DIR", dir.path()};
};

// ---- zenity, where no portal is on the bus ----

TEST_F(ExportFile, WritesTheBytesWhereZenityPointsAndAnswersThePath) {
    const std::string target = out + "/Plan.md";
    zenity_answers(target);
    // The length argument keeps the embedded NUL, which the plain C-string constructor would stop
    // at, so binary bytes are shown to pass through unchanged.
    std::string body("# Plan\n\x00\xFF\xC3\xA9 end", 14);
    auto r = export_file("Plan.md", bytes_of(body));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, std::optional<std::string>(target));
    EXPECT_EQ(read_file(target), std::optional<std::string>(body));
}

TEST_F(ExportFile, OffersZenityTheSuggestedNameAndTheOneFilter) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // A filter is offered only for known lowercase endings: "Plan.MD" and "Plan" get none. A "/"
    // becomes "_", so "Trip/../2024.json" is offered as "Trip_.._2024.json".
    const std::vector<Case> cases = {
        {"Plan.md",
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=Plan.md", "--file-filter=Markdown | *.md"}},
        {"Report.doc",
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=Report.doc",
          "--file-filter=Word Document | *.doc"}},
        {"Plan.MD", {"--file-selection", "--save", "--confirm-overwrite", "--filename=Plan.MD"}},
        {"Plan", {"--file-selection", "--save", "--confirm-overwrite", "--filename=Plan"}},
        // A "/" from a note's title must not pick the folder.
        {"Trip/../2024.json",
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=Trip_.._2024.json",
          "--file-filter=JSON | *.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancelling keeps each case from writing a file, so only the recorded arguments are
        // checked.
        zenity_cancels();
        auto r = export_file(c.name, bytes_of("x"));
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(zenity_args(), std::optional<std::vector<std::string>>(c.args));
    }
}

TEST_F(ExportFile, CancellingAnswersNullAndWritesNothing) {
    // An earlier file at the same place must survive a cancel unchanged.
    write_file(out + "/Plan.md", "older export");
    zenity_cancels();
    auto r = export_file("Plan.md", bytes_of("new"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, std::nullopt);
    EXPECT_EQ(read_file(out + "/Plan.md"), std::optional<std::string>("older export"));
}

TEST_F(ExportFile, AnEmptyAnswerCountsAsNoPath) {
    // The script prints just a newline, which must read as no path rather than an empty path.
    zenity_answers("");
    auto r = export_file("Plan.md", bytes_of("x"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, std::nullopt);
}

TEST_F(ExportFile, ReplacesAnExistingFileWholeAndWritesEmptyContent) {
    const std::string target = out + "/notes.txt";
    // The longer earlier content must not leave a tail behind, so the write has to truncate.
    write_file(target, "a much longer earlier export that must not survive");
    zenity_answers(target);
    auto r = export_file("notes.txt", bytes_of("short"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(target), std::optional<std::string>("short"));

    const std::string empty = out + "/empty.txt";
    zenity_answers(empty);
    // Empty content still creates the file and answers its path.
    r = export_file("empty.txt", {});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, std::optional<std::string>(empty));
    EXPECT_EQ(read_file(empty), std::optional<std::string>(""));
}

TEST_F(ExportFile, AnUnwritablePlaceAnswersTheSystemsText) {
    const std::string locked = dir / "locked";
    mkdir(locked.c_str(), 0555);
    struct Case {
        std::string path, error;
        bool needs_permissions;
    };
    // Each error is the system's text for the failing errno behind a "Failed to write file: "
    // prefix. /dev/full fails every write with ENOSPC.
    const std::vector<Case> cases = {
        {dir / "missing/Plan.md", "Failed to write file: No such file or directory (os error 2)", false},
        {out, "Failed to write file: Is a directory (os error 21)", false},
        {"/dev/full", "Failed to write file: No space left on device (os error 28)", false},
        {locked + "/Plan.md", "Failed to write file: Permission denied (os error 13)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Only the permission case depends on the user, so the other cases still run as root.
        if (c.needs_permissions && geteuid() == 0) {
            // Permission bits do not stop the superuser.
            continue;
        }
        zenity_answers(c.path);
        auto r = export_file("Plan.md", bytes_of("text"));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
    // Even a failed write into the read-only folder must not leave a file there.
    EXPECT_FALSE(exists(locked + "/Plan.md"));
}

TEST_F(ExportFile, APathThatIsNotUtf8IsWrittenAsIsAndAnsweredWithReplacements) {
    // The path holds byte 0xE9 on its own, which is not valid UTF-8. The file must be written
    // under those exact bytes, while the answer shows the replacement character.
    const std::string target = out + "/caf\xE9.md";
    zenity_answers(target);
    auto r = export_file("café.md", bytes_of("x"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, std::optional<std::string>(out + "/caf\xEF\xBF\xBD.md"));
    EXPECT_EQ(read_file(target), std::optional<std::string>("x"));
}

TEST_F(ExportFile, WithoutAnyDialogAnswersAnErrorNotNull) {
    // PATH now names a folder that does not exist and the bus has no portal, so both ways of
    // asking fail. The error names both.
    ScopedEnv no_zenity{"PATH", dir / "nothing-here"};
    auto r = export_file("Plan.md", bytes_of("x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              "No save dialog could be shown: no desktop portal answered, and zenity could not be "
              "started: No such file or directory (os error 2)");
}

TEST_F(ExportFile, AZenityThatFailsIsAnErrorNotACancel) {
    // With no answer and status 255, the tests expect an error reply instead of the null that
    // status 1 gives.
    write_file(dir / "zenity.status", "255");
    auto r = export_file("Plan.md", bytes_of("x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              "No save dialog could be shown: no desktop portal answered, and zenity failed with "
              "exit status 255");
}

TEST_F(ExportFile, WithoutASessionBusZenityIsAsked) {
    // The bus address points at a socket that does not exist, so the portal cannot even be asked
    // before zenity is.
    ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-such-bus")};
    const std::string target = out + "/a.txt";
    zenity_answers(target);
    auto r = export_file("a.txt", bytes_of("hello"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, std::optional<std::string>(target));
    EXPECT_EQ(read_file(target), std::optional<std::string>("hello"));
}

// ---- the desktop portal ----

// Owns org.freedesktop.portal.Desktop on the test's bus from a thread of its
// own and answers SaveFile the way the portal does: the request's handle,
// then the Response signal on it.
class StandInPortal {
public:
    // One record per SaveFile call, taken from its arguments. The handle is the object path this
    // class answered with.
    struct Call {
        std::string parent, title, token, current_name, options;
        std::string filters;  // printed GVariant, "" when absent
        std::string handle;
    };

    // The thread reports its start through the promise: an empty string means it owns the name and
    // is serving. Capturing ready by reference holds, because get() blocks until run has set it.
    // On failure the thread has already left run, so it is joined before throwing.
    StandInPortal(std::string address, guint32 response, std::string uri)
        : address_(std::move(address)), response_(response), uri_(std::move(uri)) {
        std::promise<std::string> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        std::string problem = started.get();
        if (!problem.empty()) {
            thread_.join();
            throw std::runtime_error(problem);
        }
    }
    // The quit is queued onto the portal thread's own context, so the loop stops there, and only
    // then is the thread joined.
    ~StandInPortal() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }

    // Returns a copy under the mutex, because on_call appends from the portal thread.
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void run(std::promise<std::string>& ready) {
        // A fresh context made thread-default here, so the connection's messages are dispatched on
        // this thread's loop and never on the default context the test thread uses.
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        g_autoptr(GError) error = nullptr;
        // Connects as a client of the message bus, as needed to request a well-known name.
        g_autoptr(GDBusConnection) conn = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        std::string problem;
        guint registration = 0;
        if (conn == nullptr) {
            problem = error->message;
        } else {
            g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.freedesktop.portal.FileChooser'>"
                "<method name='SaveFile'><arg type='s' direction='in'/>"
                "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
                "<arg type='o' direction='out'/></method></interface></node>",
                nullptr);
            // Static, because the registration keeps using this table after run's locals would be
            // gone.
            static const GDBusInterfaceVTable vtable = {&StandInPortal::on_call, nullptr, nullptr, {}};
            registration = g_dbus_connection_register_object(conn, "/org/freedesktop/portal/desktop",
                                                             node->interfaces[0], &vtable, this, nullptr, &error);
            // The name is requested only once the object is registered, so a caller can reach
            // SaveFile as soon as the name is owned.
            g_autoptr(GVariant)
                owned = registration == 0
                            ? nullptr
                            : g_dbus_connection_call_sync(
                                  conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
            // A failed registration or name request leaves problem set, and the constructor then
            // throws it.
            if (owned == nullptr) problem = error ? error->message : "cannot register";
        }
        ready.set_value(problem);
        // Runs until the destructor's queued quit.
        if (problem.empty()) g_main_loop_run(loop_);
        if (conn) {
            if (registration) g_dbus_connection_unregister_object(conn, registration);
            g_dbus_connection_close_sync(conn, nullptr, nullptr);
            g_clear_object(&conn);
        }
        // Sources still pending after the close are run to completion before the context is
        // released.
        while (g_main_context_iteration(context_, FALSE)) {}
        g_main_context_pop_thread_default(context_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    static void on_call(GDBusConnection* conn, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer self_ptr) {
        auto* self = static_cast<StandInPortal*>(self_ptr);
        if (std::string(method) != "SaveFile") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
            return;
        }
        const gchar *parent, *title;
        g_autoptr(GVariant) options = nullptr;
        // The &s strings are borrowed from params and stay valid during this call. @a{sv} takes
        // its own reference, which g_autoptr drops.
        g_variant_get(params, "(&s&s@a{sv})", &parent, &title, &options);
        Call call;
        call.parent = parent;
        call.title = title;
        const gchar* s = nullptr;
        if (g_variant_lookup(options, "handle_token", "&s", &s)) call.token = s;
        if (g_variant_lookup(options, "current_name", "&s", &s)) call.current_name = s;
        // Printed with type annotations, which is why the tests expect "uint32 0" inside the
        // filter text.
        g_autoptr(GVariant) f = g_variant_lookup_value(options, "filters", nullptr);
        if (f) {
            g_autofree gchar* printed = g_variant_print(f, TRUE);
            call.filters = printed;
        }
        // Printed without types, only so a test can search it for the word "filters".
        g_autofree gchar* printed = g_variant_print(options, FALSE);
        call.options = printed;

        // Drops the leading ":" of the caller's unique name and turns "." into "_", so a sender
        // ":1.42" with token "t" gets the handle ".../request/1_42/t".
        std::string unique = sender + 1;
        std::replace(unique.begin(), unique.end(), '.', '_');
        call.handle = "/org/freedesktop/portal/desktop/request/" + unique + "/" + call.token;
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(call);
        }
        // The reply with the handle goes out before the Response signal is emitted.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", call.handle.c_str()));

        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // Only response 0 carries a one-element "uris" array. Every other code sends empty
        // results, which the tests expect export_file to answer as null.
        if (self->response_ == 0) {
            const gchar* uris[] = {self->uri_.c_str(), nullptr};
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, 1));
        }
        // Sent only to the calling connection, on the same path the reply named.
        g_dbus_connection_emit_signal(conn, sender, call.handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(ua{sv})", self->response_, &results), nullptr);
    }

    std::string address_;
    guint32 response_;
    std::string uri_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Turns an absolute path into a file URI with percent-escapes, e.g. "Trip 2024.md" ends in
// "Trip%202024.md". export_file must decode that back to the plain path.
std::string file_uri(const std::string& path) {
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri;
}

TEST_F(ExportFile, ThePortalsChoiceIsWrittenAndZenityIsNotAsked) {
    const std::string target = out + "/Trip 2024.md";
    // With the name owned on the bus, the portal is asked and the zenity script must never run.
    StandInPortal portal(bus.address(), 0, file_uri(target));
    auto r = export_file("Trip/2024.md", bytes_of("# Trip"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, std::optional<std::string>(target));
    EXPECT_EQ(read_file(target), std::optional<std::string>("# Trip"));
    EXPECT_FALSE(zenity_args().has_value());

    auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].parent, "");
    EXPECT_EQ(calls[0].title, "");
    EXPECT_FALSE(calls[0].token.empty());
    // The "/" in the suggested name is replaced here too, giving "Trip_2024.md".
    EXPECT_EQ(calls[0].current_name, "Trip_2024.md");
    EXPECT_EQ(calls[0].filters, "[('Markdown', [(uint32 0, '*.md')])]");
}

TEST_F(ExportFile, ThePortalGetsNoFilterForAnUnknownEnding) {
    StandInPortal portal(bus.address(), 1, "");
    auto r = export_file("Plan.MD", bytes_of("x"));
    EXPECT_TRUE(r.ok());
    auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].current_name, "Plan.MD");
    EXPECT_EQ(calls[0].filters, "");
    EXPECT_EQ(calls[0].options.find("filters"), std::string::npos) << calls[0].options;
}

TEST_F(ExportFile, CancellingOrClosingThePortalsDialogAnswersNull) {
    // A new portal for each code, and each case must reach the portal exactly once without falling
    // back to zenity.
    for (guint32 response : {1u, 2u}) {
        SCOPED_TRACE(response);
        StandInPortal portal(bus.address(), response, "");
        auto r = export_file("Plan.md", bytes_of("x"));
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, std::nullopt);
        EXPECT_EQ(portal.calls().size(), 1u);
    }
    EXPECT_FALSE(zenity_args().has_value());
}

TEST_F(ExportFile, APortalPathThatIsNotUtf8IsAnsweredWithReplacements) {
    // The raw %E9 escape decodes to the single byte 0xE9, so the file is written under that byte
    // while the answer shows the replacement character.
    StandInPortal portal(bus.address(), 0, file_uri(out) + "/caf%E9.md");
    auto r = export_file("café.md", bytes_of("x"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, std::optional<std::string>(out + "/caf\xEF\xBF\xBD.md"));
    EXPECT_EQ(read_file(out + "/caf\xE9.md"), std::optional<std::string>("x"));
}

TEST_F(ExportFile, WhileThePortalsDialogIsOpenTheDefaultLoopDoesNotRun) {
    // A page command would arrive on the default main context; it must wait.
    bool ran = false;
    // An idle source on the default context, which export_file must not iterate while it waits for
    // the portal's Response.
    g_idle_add(
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &ran);
    StandInPortal portal(bus.address(), 1, "");
    (void)export_file("Plan.md", bytes_of("x"));
    EXPECT_FALSE(ran);
    // Once the export has returned, draining the default context runs the idle source, which shows
    // it was pending all along.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_TRUE(ran);
}

}  // namespace
