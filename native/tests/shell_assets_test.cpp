// The embedded asset table and the request-to-file resolution, against a
// small fixture page compressed by the real build-time generator.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/embedded.h"
#include "shell/asset_hash.h"
#include "shell/asset_table.h"
#include "shell/resolve.h"

using namespace tisko::shell;

namespace {

constexpr std::string_view kOrigin = "tisko://localhost";

// Turns decoded bytes into a std::string so that EXPECT_EQ can compare them with a literal and
// print both sides on failure.
std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The explicit length of a string_view keeps any embedded zero bytes, so the byte vector matches
// the string exactly.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Makes a real Brotli stream at quality 5 and window 22. The buffer starts at the encoder's
// worst-case bound plus 16 bytes of slack. BrotliEncoderCompress writes the actual length back
// into size, and the resize keeps only that length. A failed encode is recorded by EXPECT_TRUE
// without stopping the test.
std::vector<std::uint8_t> compress(std::string_view s) {
    std::size_t size = BrotliEncoderMaxCompressedSize(s.size()) + 16;
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(),
                                      reinterpret_cast<const std::uint8_t*>(s.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A hand-made table (one bucket, a seed that spreads the paths over
// distinct slots), for streams the generator would never write.
struct HandTable {
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint8_t>> streams;
    // Each slot points into a buffer owned by streams, so this object must outlive any AssetTable
    // built from data.
    std::vector<AssetEntry> slots;
    // Found by counting up from 0. data keeps the address of this member and the address of slots'
    // storage, so data is valid only while this object stays where it was built.
    std::uint32_t seed = 0;
    AssetTableData data{};

    // Searches seeds 0, 1, 2 and so on until asset_slot sends every path to a different one of the
    // n slots, giving a collision-free table with one bucket. The paths must be distinct, because
    // two equal paths share a slot under every seed.
    HandTable(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files) {
        const std::size_t n = files.size();
        for (auto& f : files) {
            paths.push_back(f.first);
            // paths and streams stay parallel by index; the second pass below relies on that to
            // pair each path with its stream.
            streams.push_back(std::move(f.second));
        }
        for (;; ++seed) {
            std::vector<bool> used(n);
            bool ok = true;
            for (auto& p : paths) {
                // The index is used directly in used(n), so asset_slot must return a value below
                // n.
                std::size_t s = asset_slot(p, &seed, 1, n);
                if (used[s]) ok = false;
                used[s] = true;
            }
            if (ok) break;
        }
        slots.resize(n);
        // Recomputes each slot with the winning seed and places the entry there. The result
        // matches the slots tested above because only the seed changed between the passes.
        for (std::size_t i = 0; i < n; ++i)
            slots[asset_slot(paths[i], &seed, 1, n)] = {paths[i], streams[i].data(), streams[i].size()};
        data = {slots.data(), n, &seed, 1, nullptr, 0};
    }
};

}  // namespace

// The fixture holds 15 files. Each listed entry must be found by its own path as the very same
// object, and must decode.
TEST(AssetTable, EveryFixtureFileIsFoundByItsExactPathAndDecodes) {
    AssetTable table(tisko::assets::fixture_page());
    EXPECT_EQ(table.list().size(), 15u);
    for (const AssetEntry& e : table.list()) {
        // Comparing with &e checks that find hands back the table's own entry rather than a match
        // somewhere else.
        EXPECT_EQ(table.find(e.path), &e) << e.path;
        EXPECT_TRUE(table.get(e.path).has_value()) << e.path;
    }
    EXPECT_EQ(text(*table.get("/main.js")), "// fixture module\nexport const which = 'fixture main';\n");
    // A non-ASCII path is stored and looked up as its UTF-8 bytes.
    EXPECT_TRUE(table.get("/ünï.txt").has_value());
    // Paths are compared byte for byte.
    for (const char* miss : {"main.js", "/Main.js", "/main.js/", "/lib", "/", "", "/main.j", "/main.jss"})
        EXPECT_FALSE(table.get(miss).has_value()) << miss;
}

// Each hash is a CSP source of 53 characters: 8 for the prefix "'sha256-", 44 for the base64 form
// of a 32-byte digest with its padding, and 1 for the closing quote.
TEST(AssetTable, ScriptHashesListTopLevelScriptsFirst) {
    AssetTable table(tisko::assets::fixture_page());
    auto hashes = table.script_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 2u);  // main.js, lib/marked.js
    for (const auto& h : hashes) {
        EXPECT_EQ(h.size(), 53u);
        EXPECT_EQ(h.substr(0, 8), "'sha256-");
        EXPECT_EQ(h.back(), '\'');
    }
    EXPECT_NE(hashes[0], hashes[1]);
}

// brotli_decode gives either the whole text or nothing; it never returns partial output.
TEST(AssetTable, BrokenStreamsAnswerNothing) {
    auto good = compress("some page text, long enough to span a few bytes of stream");
    ASSERT_TRUE(brotli_decode(good).has_value());
    EXPECT_EQ(text(*brotli_decode(good)), "some page text, long enough to span a few bytes of stream");
    auto cut = good;
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(brotli_decode(cut).has_value());
    // One extra byte after a complete stream is refused, so decoding must consume the input
    // exactly.
    auto trailing = good;
    trailing.push_back(0x42);
    EXPECT_FALSE(brotli_decode(trailing).has_value());
    EXPECT_FALSE(brotli_decode(bytes("not brotli at all")).has_value());
    EXPECT_FALSE(brotli_decode({}).has_value());
}

// One resolution expectation: the requested URL, the table key expected to answer it, and the
// content type expected for that answer.
struct Case {
    const char* url;
    const char* key;
    const char* type;
};

// The cases fix the order of steps. The query or fragment is cut at whichever of "?" or "#" comes
// first, and percent-decoding follows, so "%3F" stays part of the name and misses. A name without
// an ending can be answered by name + ".html" or by name + "/index.html". Anything unmatched,
// including a foreign origin, a broken escape or bytes that are not UTF-8, is answered by
// /index.html, with a type taken from that page's bytes.
TEST(ResolveAsset, RequestsAnswerTheRightFileAndType) {
    AssetTable table(tisko::assets::fixture_page());
    const Case cases[] = {
        {"tisko://localhost", "/index.html", "text/html"},
        {"tisko://localhost/", "/index.html", "text/html"},
        {"tisko://localhost/index.html", "/index.html", "text/html"},
        {"tisko://localhost/?q=1#top", "/index.html", "text/html"},
        {"tisko://localhost/lib/marked.js?v=1#frag", "/lib/marked.js", "text/javascript"},
        {"tisko://localhost/lib/marked.js#x?y", "/lib/marked.js", "text/javascript"},
        {"tisko://localhost/no/such/file", "/index.html", "text/html"},
        {"tisko://localhost/missing.js", "/index.html", "text/html"},  // the page's bytes say HTML
        {"tisko://localhost/lib/", "/index.html", "text/html"},
        {"tisko://localhost/lib", "/index.html", "text/html"},
        {"tisko://localhost//", "/index.html", "text/html"},
        {"tisko://localhost/fonts/face.woff2", "/fonts/face.woff2", "application/font-woff"},
        {"tisko://localhost/fonts/face.woff", "/fonts/face.woff", "application/font-woff"},
        {"tisko://localhost/fonts/face.ttf", "/fonts/face.ttf", "application/font-sfnt"},
        {"tisko://localhost/ma%69n.js", "/main.js", "text/javascript"},
        {"tisko://localhost/%6D%61%69%6E.js", "/main.js", "text/javascript"},
        {"tisko://localhost//main.js", "/main.js", "text/javascript"},
        {"tisko://localhost/main.js%3Fv=1", "/index.html", "text/html"},
        {"tisko://localhost/ma%6", "/index.html", "text/html"},
        {"tisko://localhost/%C3%BCn%C3%AF.txt", "/ünï.txt", "text/plain"},
        {"tisko://localhost/%FF.txt", "/index.html", "text/html"},
        {"tisko://localhost/about", "/about.html", "text/html"},
        {"tisko://localhost/docs", "/docs/index.html", "text/html"},
        {"tisko://localhost/docs/", "/docs/index.html", "text/html"},
        {"tisko://localhost/pic.svg", "/pic.svg", "image/svg+xml"},
        {"tisko://localhost/dot.png", "/dot.png", "image/png"},
        {"tisko://localhost/styles.css", "/styles.css", "text/css"},
        {"tisko://localhost/data.json", "/data.json", "application/json"},
        {"tisko://localhost/notes.txt", "/notes.txt", "text/plain"},
        {"tisko://localhost/page.txt", "/page.txt", "text/html"},  // leading bytes win over ".txt"
        {"https://example.com/main.js", "/index.html", "text/html"},
    };
    // Every case must resolve, because a miss falls back to the page while /index.html exists.
    for (const Case& c : cases) {
        auto r = resolve_asset(table, c.url, kOrigin);
        ASSERT_TRUE(r.ok()) << c.url;
        EXPECT_EQ(r->key, c.key) << c.url;
        EXPECT_EQ(r->content_type, c.type) << c.url;
    }
    // The body is the decoded file text, not the compressed stream.
    auto main = resolve_asset(table, "tisko://localhost/main.js", kOrigin);
    ASSERT_TRUE(main.ok());
    EXPECT_EQ(text(main->body), "// fixture module\nexport const which = 'fixture main';\n");
}

// Cutting 3 bytes breaks the exact match for "/a"; resolution treats that match as a miss and
// moves on to "/a.html".
TEST(ResolveAsset, BrokenStreamMovesOnAndMissingPageIsAnError) {
    auto broken = compress("broken file contents that will be cut short");
    broken.resize(broken.size() - 3);
    HandTable t({{"/a", broken}, {"/a.html", compress("<p>the html</p>")}, {"/x.js", compress("1")}});
    AssetTable table(t.data);
    auto r = resolve_asset(table, "tisko://localhost/a", kOrigin);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->key, "/a.html");
    EXPECT_EQ(r->content_type, "text/html");

    // No "/index.html": the fallback fails with the request path named.
    auto missing = resolve_asset(table, "tisko://localhost/nothing%20here?x", kOrigin);
    // The error names the request path after the query is cut and percent-decoding is done,
    // without its leading slash: "nothing%20here?x" becomes "nothing here".
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "asset not found: nothing here");
    // The root request maps to "index.html" in request_path, and that is the name the error
    // reports.
    auto index = resolve_asset(table, "tisko://localhost/", kOrigin);
    ASSERT_FALSE(index.ok());
    EXPECT_EQ(index.error(), "asset not found: index.html");
}

// A path that is empty or a lone "/" becomes "index.html". Otherwise one trailing "/" is removed,
// then one leading "/", and percent-decoding comes last. Worked example: "///" becomes "//" and
// then "/". Because decoding comes last, "%2F" survives the trimming as a real slash. A truncated
// UTF-8 sequence decodes to one U+FFFD.
TEST(RequestPath, StepsInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"tisko://localhost", "index.html"},
        {"tisko://localhost/", "index.html"},
        {"tisko://localhost//", ""},  // one "/" off the end, then one off the front
        {"tisko://localhost///", "/"},
        {"tisko://localhost/a/b/", "a/b"},
        {"tisko://localhost/a%2Fb", "a/b"},
        {"tisko://localhost/a%20b?c#d", "a b"},
        {"tisko://localhost/%E2%82", "\xEF\xBF\xBD"},
        {"other://localhost/x", "index.html"},
        {"", "index.html"},
    };
    for (auto [url, want] : cases) EXPECT_EQ(request_path(url, kOrigin), want) << url;
}

// Leading bytes are checked before the ending: PNG, WebP, PDF, ZIP, font signatures, XML, and HTML
// markers that may follow whitespace. An HTML tag counts only when a space or ">" closes it.
// ".svg" is decided by its ending alone. Endings are matched exactly and with case. An unknown
// ending, or none, gives text/html. Empty content falls through to the ending.
TEST(ContentType, EndingsSniffingAndSvg) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    // The explicit length of 16 keeps the zero bytes, where a constructor taking a const char*
    // would stop at the first one.
    const std::vector<std::uint8_t> webp = bytes(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16));
    const std::vector<std::uint8_t> plain = bytes("let x = 1;");
    struct C {
        const char* path;
        std::vector<std::uint8_t> content;
        const char* type;
    };
    const C cases[] = {
        {"a.js", plain, "text/javascript"},
        {"a.mjs", plain, "text/javascript"},
        {"a.JS", plain, "text/html"},  // endings are compared exactly
        {"a.css", plain, "text/css"},
        {"a.less", plain, "text/css"},
        {"a.sass", plain, "text/css"},
        {"a.styl", plain, "text/css"},
        {"a.csv", plain, "text/csv"},
        {"a.ico", plain, "image/vnd.microsoft.icon"},
        {"a.json", plain, "application/json"},
        {"a.jsonld", plain, "application/ld+json"},
        {"a.mp4", plain, "video/mp4"},
        {"a.rtf", plain, "application/rtf"},
        {"a.bin", plain, "application/octet-stream"},
        {"a.txt", plain, "text/plain"},
        {"a.md", plain, "text/html"},
        {"noext", plain, "text/html"},
        {"dir.d/file", plain, "text/html"},
        {"a.js", png, "image/png"},
        {"a.webp", webp, "image/webp"},
        {"a.svg", png, "image/svg+xml"},  // ".svg" by its ending alone
        {"a.svg", bytes("<!DOCTYPE html>"), "image/svg+xml"},
        {"a.css", bytes("  <html lang=en>"), "text/html"},
        {"a.js", bytes("<!-- x -->"), "text/html"},
        {"a.js", bytes("<bogus>"), "text/javascript"},
        {"a.js", bytes("<a"), "text/javascript"},  // a tag must be closed by space or ">"
        {"a.xml", bytes("<?xml version=\"1.0\"?>"), "text/xml"},
        {"f.woff2", bytes("wOF2...."), "application/font-woff"},
        {"f.woff", bytes("wOFF...."), "application/font-woff"},
        {"f.ttf", bytes(std::string("\0\1\0\0\0\x0b", 6)), "application/font-sfnt"},
        {"f.otf", bytes("OTTO...."), "application/font-sfnt"},
        {"x.js", bytes("%PDF-1.4"), "application/pdf"},
        {"x.js", bytes(std::string("PK\3\4zz", 6)), "application/zip"},
        {"empty.css", {}, "text/css"},
    };
    for (const C& c : cases) EXPECT_EQ(content_type_for(c.path, c.content), c.type) << c.path;
}
