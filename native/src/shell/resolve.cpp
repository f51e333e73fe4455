/*
 * Turns a URL under the program's scheme into a served asset. request_path strips the query,
 * fragment, origin and slashes and percent-decodes what is left; resolve_asset tries a fixed list
 * of table keys built from that path. content_type_for picks the type from the .svg ending, then
 * the leading bytes, then the extension.
 */
#include "shell/resolve.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "base/hex.h"
#include "base/utf8.h"

namespace tisko::shell {
namespace {

// Answers false, rather than reading past the end, when the buffer is shorter than the offset plus
// the signature.
bool starts_with(std::span<const std::uint8_t> b, std::size_t at, std::string_view sig) {
    return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

// The HTML signatures of the MIME sniffing standard, each to be followed by
// a space or ">" (except the comment opener).
constexpr std::array<std::string_view, 16> kHtmlTags = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P"};

bool looks_html(std::span<const std::uint8_t> b) {
    // Leading whitespace is skipped before the bytes are compared case-insensitively against the
    // upper-case signatures.
    std::size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
    auto matches_ci = [&](std::string_view sig) {
        if (b.size() < i + sig.size()) return false;
        for (std::size_t k = 0; k < sig.size(); ++k)
            if (std::toupper(b[i + k]) != static_cast<unsigned char>(sig[k])) return false;
        return true;
    };
    if (matches_ci("<!--")) return true;
    for (std::string_view tag : kHtmlTags) {
        if (!matches_ci(tag)) continue;
        std::size_t end = i + tag.size();
        // A tag that ends the buffer does not count, because the byte after it must be seen to be
        // a space or '>'. So "<BR>" matches and "<BRAND" does not.
        if (end < b.size() && (b[end] == ' ' || b[end] == '>')) return true;
    }
    return false;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it is, and so are the characters after
        // it. Decoding can produce any byte, and utf8_lossy then repairs the result.
        if (text[i] == '%' && i + 2 < text.size()) {
            int h = base::hex_digit_value(text[i + 1]), l = base::hex_digit_value(text[i + 2]);
            if (h >= 0 && l >= 0) {
                bytes += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return base::utf8_lossy(bytes);
}

std::string request_path(std::string_view url, std::string_view origin) {
    std::size_t cut = url.find_first_of("?#");
    if (cut != std::string_view::npos) url = url.substr(0, cut);
    std::string_view path;
    // A URL that does not start with origin leaves path empty and so resolves to index.html.
    if (url.substr(0, origin.size()) == origin) path = url.substr(origin.size());
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> b) {
    struct Magic {
        std::size_t at;
        std::string_view sig;
        const char* type;
    };
    using namespace std::string_view_literals;
    static const Magic kMagic[] = {
        {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
        {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
        {0, "GIF87a"sv, "image/gif"},
        {0, "GIF89a"sv, "image/gif"},
        {0, "II*\0"sv, "image/tiff"},
        {0, "MM\0*"sv, "image/tiff"},
        {0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
        {0, "8BPS"sv, "image/vnd.adobe.photoshop"},
        {0, "wOFF"sv, "application/font-woff"},
        {0, "wOF2"sv, "application/font-woff"},
        {0, "\0\1\0\0\0"sv, "application/font-sfnt"},
        {0, "OTTO"sv, "application/font-sfnt"},
        {0, "PK\3\4"sv, "application/zip"},
        {0, "\x1F\x8B\x08"sv, "application/gzip"},
        {0, "BZh"sv, "application/x-bzip2"},
        {0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
        {0,
         "\xFD"
         "7zXZ\0"sv,
         "application/x-xz"},
        {0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
        {257, "ustar"sv, "application/x-tar"},
        {0, "%PDF-"sv, "application/pdf"},
        {0, "\0asm"sv, "application/wasm"},
        {0, "OggS"sv, "audio/ogg"},
        {0, "fLaC"sv, "audio/x-flac"},
        {0, "ID3"sv, "audio/mpeg"},
        {0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    };
    // The first matching signature wins, in table order; the tar entry is checked at offset 257.
    for (const Magic& m : kMagic)
        if (starts_with(b, m.at, m.sig)) return m.type;
    // RIFF and ftyp containers need 12 bytes so the subtype at offset 8 can be read. An ftyp box
    // with an unlisted brand is answered as MP4.
    if (starts_with(b, 0, "RIFF") && b.size() >= 12) {
        if (starts_with(b, 8, "WEBP")) return "image/webp";
        if (starts_with(b, 8, "WAVE")) return "audio/x-wav";
        if (starts_with(b, 8, "AVI ")) return "video/x-msvideo";
    }
    if (starts_with(b, 4, "ftyp") && b.size() >= 12) {
        if (starts_with(b, 8, "avif")) return "image/avif";
        if (starts_with(b, 8, "heic")) return "image/heic";
        if (starts_with(b, 8, "qt  ")) return "video/quicktime";
        return "video/mp4";
    }
    // Bytes 6 to 9 must also be zero, so not every buffer starting with "BM" counts as a bitmap.
    if (starts_with(b, 0, "BM") && b.size() >= 14 && b[6] == 0 && b[7] == 0 && b[8] == 0 && b[9] == 0)
        return "image/bmp";
    if (starts_with(b, 0, "<?xml")) return "text/xml";
    if (looks_html(b)) return "text/html";
    return std::nullopt;
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> content) {
    auto ends_with = [&](std::string_view e) {
        return path.size() >= e.size() && path.substr(path.size() - e.size()) == e;
    };
    // This check comes before sniffing because an SVG file that begins with an XML declaration
    // would otherwise sniff as text/xml.
    if (ends_with(".svg")) return "image/svg+xml";
    if (auto sniffed = sniff_content_type(content); sniffed && *sniffed != "text/plain") return *sniffed;
    std::size_t dot = path.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    struct Ext {
        std::string_view ext;
        const char* type;
    };
    static const Ext kTypes[] = {
        {"bin", "application/octet-stream"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    // Extensions are compared case-sensitively against the table. No dot, or an unknown extension,
    // falls back to text/html.
    if (dot != std::string_view::npos)
        for (const Ext& e : kTypes)
            if (e.ext == ext) return e.type;
    return "text/html";
}

Result<ServedAsset> resolve_asset(const AssetTable& table, std::string_view url, std::string_view origin) {
    const std::string path = request_path(url, origin);
    // Adds a leading slash unless one is already there, to match the table's keys.
    auto keyed = [](std::string text) { return !text.empty() && text.front() == '/' ? text : "/" + text; };
    // Keys are tried in order: the exact path, the path plus .html, the path as a directory, then
    // the root page. For example, "docs" tries "/docs", "/docs.html", "/docs/index.html" and
    // "/index.html".
    const std::string keys[] = {keyed(path), keyed(path + ".html"), keyed(path + "/index.html"), "/index.html"};
    for (const std::string& key : keys) {
        if (auto bytes = table.get(key)) {
            ServedAsset served;
            served.key = key;
            // The type comes from the request path, not from the key that answered, so a path
            // without an extension relies on sniffing and the text/html default.
            served.content_type = content_type_for(path, *bytes);
            served.body = std::move(*bytes);
            return served;
        }
    }
    // Reached only when even /index.html is missing from the table.
    return Fail{"asset not found: " + path};
}

}  // namespace tisko::shell
