// Makes a profile to open in the benchmarks, through the vault's own
// commands: N notes with their index records, as the page would have stored
// them, under one password; then each given Markdown file as one more note
// with the given title, newer than all before it.
//
//   bench_make_profile <data home> <profile> <password> <notes> [<title> <file>]...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "vault/dispatch.h"
#include "json/json.h"

namespace {

using namespace tisko::vault;
using tisko::Reply;

// Exits with status 1 on any failed command, after printing the command's error, so a half-made
// profile is reported and not used.
void must(AppState& state, std::string_view name, const std::string& args) {
    Reply r;
    CommandContext ctx{state, "com.tisko.notes"};
    dispatch_command(ctx, name, args, r);
    if (!r.ok) {
        std::fprintf(stderr, "%.*s failed: %s\n", int(name.size()), name.data(), r.error.c_str());
        std::exit(1);
    }
}

void member(std::string& out, std::string_view key, std::string_view value) {
    // Adds a comma unless the object has just been opened. out must hold at least the "{".
    if (out.back() != '{') out += ",";
    tisko::json::write_string(out, key);
    out += ":";
    tisko::json::write_string(out, value);
}

}  // namespace

int main(int argc, char** argv) {
    // Four fixed arguments, plus title and file pairs, always give an odd argc: 5 with no files, 7
    // with one.
    if (argc < 5 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s <data home> <profile> <password> <notes> [<title> <file>]...\n", argv[0]);
        return 2;
    }
    ::setenv("XDG_DATA_HOME", argv[1], 1);
    const std::string profile = argv[2], password = argv[3];
    const int notes = std::atoi(argv[4]);
    AppState state;
    std::string a = "{";
    member(a, "profile", profile);
    member(a, "password", password);
    must(state, "init_keys", a + "}");

    static const char* words[] = {"meeting", "plan", "ideas", "groceries", "draft",  "travel", "book",   "notes",
                                  "project", "week", "call",  "list",      "recipe", "budget", "garden", "review"};
    static const char* tags[] = {"work", "home", "ideas", "reading", "travel"};
    // One generator with a fixed seed draws titles, bodies and tags in a set order, so equal
    // arguments always give an equal profile.
    std::mt19937 rng(1);
    const long long t0 = 1700000000000LL;
    std::string index = "[";
    // One note: its file, then its record in the index.
    auto add = [&](int i, const std::string& title, const std::string& body, bool favorite) {
        // With i = 3 the id is note_1700000000003_100003, so ids stay unique and sort by i.
        const std::string id = "note_" + std::to_string(t0 + i) + "_" + std::to_string(100000 + i);
        // A leading "# " heading marker is skipped. The excerpt keeps up to 100 characters, turns
        // newlines into spaces and always ends in "...".
        std::string excerpt = body.substr(body.rfind("# ", 0) == 0 ? 2 : 0, 100);
        for (char& c : excerpt)
            if (c == '\n') c = ' ';
        excerpt += "...";

        std::string s = "{";
        member(s, "profile", profile);
        member(s, "noteId", id);
        member(s, "noteJson", body);
        must(state, "save_note", s + "}");

        if (i) index += ",";
        std::string rec = "{";
        member(rec, "id", id);
        member(rec, "title", title);
        member(rec, "excerpt", excerpt);
        // updated_at grows by one second per note and created_at by one millisecond, so every
        // later i is newer than all before it.
        rec += ",\"updated_at\":" + std::to_string(t0 + i * 1000LL) + ",\"created_at\":" + std::to_string(t0 + i);
        // The tag index is rng() % 5, which matches the five entries in tags.
        rec += ",\"tags\":[\"" + std::string(tags[rng() % 5]) + "\"]";
        rec += std::string(",\"is_favorite\":") + (favorite ? "true" : "false") + ",\"is_trashed\":false";
        rec += ",\"format\":\"markdown\"}";
        index += rec;
    };
    for (int i = 0; i < notes; ++i) {
        std::string title = std::string(words[rng() % 16]) + " " + words[rng() % 16] + " " + std::to_string(i);
        // The words are all lower-case letters, so shifting the first character gives its capital.
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
        std::string body = "# " + title + "\n\n";
        while (body.size() < 600) body += std::string(words[rng() % 16]) + (rng() % 9 ? " " : ".\n");
        // Every 17th note is a favorite, starting with note 0.
        add(i, title, body, i % 17 == 0);
    }
    for (int k = 5; k + 1 < argc; k += 2) {
        std::ifstream in(argv[k + 1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[k + 1]);
            return 1;
        }
        std::ostringstream body;
        body << in.rdbuf();
        // File notes continue the numbering after the generated notes, which makes them the
        // newest.
        add(notes + (k - 5) / 2, argv[k], body.str(), false);
    }
    index += "]";
    std::string s = "{";
    member(s, "profile", profile);
    member(s, "indexJson", index);
    // The index is saved once, after all notes, as one save_index call.
    must(state, "save_index", s + "}");
    std::printf("%d notes, index of %zu bytes\n", notes + (argc - 5) / 2, index.size());
    return 0;
}
