// Build-time generator of the embedded asset table. It walks the page folder,
// compresses every file into one Brotli stream, places the paths in a static
// perfect-hash map (hash and displace: each first-level bucket gets the seed
// that drops all its paths into free slots) and writes the whole table as a
// C++ source. A second mode embeds one file as plain bytes (the window icon).
//
//   asset_gen table <symbol> <page dir> <out.cpp> [cache dir]
//   asset_gen blob  <symbol> <file> <out.cpp>
//
// The page folder holds exactly what is served, each file at its URL path:
// the build stages it so.
//
// Compressed streams are cached by the SHA-256 of their input, so editing one
// page file recompresses only that file.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/hex.h"
#include "shell/asset_hash.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kQuality = 11;
constexpr int kWindow = 22;

[[noreturn]] void die(const std::string& msg) {
    std::cerr << "asset_gen: " << msg << "\n";
    std::exit(1);
}

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) die("cannot read " + p.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& text) {
    fs::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) die("cannot write " + tmp.string());
        out << text;
        if (!out.flush()) die("cannot write " + tmp.string());
    }
    fs::rename(tmp, p);
}

Bytes sha256(const Bytes& data) {
    Bytes d(SHA256_DIGEST_LENGTH);
    SHA256(data.data(), data.size(), d.data());
    return d;
}

std::string hex(const Bytes& b) {
    std::string s;
    for (auto c : b) {
        s += tisko::base::kHexDigits[c >> 4];
        s += tisko::base::kHexDigits[c & 15];
    }
    return s;
}

std::string base64(const Bytes& b) {
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes compress(const Bytes& in) {
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
    if (size == 0) size = in.size() + 1024;
    Bytes out(size);
    if (!BrotliEncoderCompress(kQuality, kWindow, BROTLI_MODE_GENERIC, in.size(), in.data(), &size, out.data()))
        die("brotli compression failed");
    out.resize(size);
    return out;
}

Bytes compress_cached(const Bytes& in, const fs::path& cache_dir) {
    if (cache_dir.empty()) return compress(in);
    fs::path cached = cache_dir /
                      (hex(sha256(in)) + "-q" + std::to_string(kQuality) + "w" + std::to_string(kWindow) + ".br");
    std::error_code ec;
    if (fs::is_regular_file(cached, ec)) return read_file(cached);
    Bytes out = compress(in);
    fs::create_directories(cache_dir, ec);
    write_file(cached, std::string(out.begin(), out.end()));
    return out;
}

std::string c_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void emit_bytes(std::ostringstream& o, const std::string& name, const Bytes& b) {
    o << "alignas(16) const std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i % 24 == 0) o << "\n";
        o << static_cast<unsigned>(b[i]) << ',';
    }
    if (b.empty()) o << "0";
    o << "\n};\n";
}

// Symbols are written as nested names ("tisko::assets::page").
void split_symbol(const std::string& symbol, std::string& ns, std::string& name) {
    auto pos = symbol.rfind("::");
    if (pos == std::string::npos) die("symbol must be namespaced: " + symbol);
    ns = symbol.substr(0, pos);
    name = symbol.substr(pos + 2);
}

struct File {
    std::string path;  // "/lib/marked.js"
    Bytes stream;
    Bytes digest;
    std::size_t decoded = 0;
};

bool is_script(const std::string& path) {
    auto ends = [&](std::string_view e) {
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    return ends(".js") || ends(".mjs");
}

// Slot order by hash and displace; answers the seed of each bucket.
std::vector<std::uint32_t> place(const std::vector<File>& files, std::vector<int>& slot_of) {
    const std::size_t n = files.size();
    const std::size_t buckets = n / 2 + 1;
    std::vector<std::vector<int>> members(buckets);
    for (std::size_t i = 0; i < n; ++i)
        members[tisko::shell::asset_hash(files[i].path, 0) % buckets].push_back(static_cast<int>(i));
    std::vector<std::size_t> order(buckets);
    for (std::size_t i = 0; i < buckets; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return members[a].size() > members[b].size(); });
    std::vector<std::uint32_t> seeds(buckets, 0);
    std::vector<bool> taken(n, false);
    slot_of.assign(n, -1);
    for (std::size_t b : order) {
        if (members[b].empty()) continue;
        bool placed = false;
        for (std::uint32_t seed = 0; seed < 50'000'000 && !placed; ++seed) {
            std::vector<std::size_t> slots;
            bool ok = true;
            for (int f : members[b]) {
                std::size_t s = tisko::shell::asset_hash(files[f].path, std::uint64_t{seed} + 1) % n;
                if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
                    ok = false;
                    break;
                }
                slots.push_back(s);
            }
            if (!ok) continue;
            for (std::size_t k = 0; k < slots.size(); ++k) {
                taken[slots[k]] = true;
                slot_of[members[b][k]] = static_cast<int>(slots[k]);
            }
            seeds[b] = seed;
            placed = true;
        }
        if (!placed) die("no perfect hash found");
    }
    return seeds;
}

int table(const std::string& symbol, const fs::path& dir, const fs::path& out, const fs::path& cache) {
    std::vector<File> files;
    if (!fs::is_directory(dir)) die("no page folder " + dir.string());
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Hidden files (editor and VCS leftovers) are not part of the page.
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        std::string rel = fs::relative(it->path(), dir).generic_string();
        Bytes content = read_file(it->path());
        files.push_back({"/" + rel, compress_cached(content, cache), sha256(content), content.size()});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });

    // Script hashes: files at the top of the page folder first, then the
    // rest by path.
    std::vector<const File*> scripts;
    for (const File& f : files)
        if (is_script(f.path)) scripts.push_back(&f);
    std::stable_sort(scripts.begin(), scripts.end(), [](const File* a, const File* b) {
        bool ta = a->path.find('/', 1) == std::string::npos;
        bool tb = b->path.find('/', 1) == std::string::npos;
        return ta != tb ? ta : false;
    });

    std::vector<int> slot_of;
    std::vector<std::uint32_t> seeds = files.empty() ? std::vector<std::uint32_t>{0} : place(files, slot_of);

    std::string ns, name;
    split_symbol(symbol, ns, name);
    std::ostringstream o;
    o << "// Generated by asset_gen from the page folder; do not edit.\n"
         "#include <cstdint>\n#include <string_view>\n#include \"shell/asset_table.h\"\n\n"
         "namespace {\nusing namespace std::string_view_literals;\n";
    for (std::size_t i = 0; i < files.size(); ++i) emit_bytes(o, "d" + std::to_string(i), files[i].stream);
    std::vector<int> file_at(files.size(), -1);
    for (std::size_t i = 0; i < files.size(); ++i) file_at[slot_of[i]] = static_cast<int>(i);
    o << "const tisko::shell::AssetEntry slots[] = {\n";
    for (std::size_t s = 0; s < files.size(); ++s) {
        int f = file_at[s];
        o << "  {" << c_string(files[f].path) << "sv, d" << f << ", sizeof d" << f << ", " << files[f].decoded
          << "},\n";
    }
    if (files.empty()) o << "  {\"\"sv, nullptr, 0},\n";
    o << "};\nconst std::uint32_t seeds[] = {";
    for (auto s : seeds) o << s << "u,";
    o << "};\nconst std::string_view hashes[] = {";
    for (const File* f : scripts) o << "\n  " << c_string("'sha256-" + base64(f->digest) + "'") << "sv,";
    if (scripts.empty()) o << "\"\"sv";
    o << "\n};\n}  // namespace\n\nnamespace " << ns << " {\n"
      << "const tisko::shell::AssetTableData& " << name << "() {\n"
      << "    static const tisko::shell::AssetTableData table{slots, " << files.size() << ", seeds, " << seeds.size()
      << ", hashes, " << scripts.size() << "};\n    return table;\n}\n}\n";
    write_file(out, o.str());
    return 0;
}

int blob(const std::string& symbol, const fs::path& file, const fs::path& out) {
    Bytes content = read_file(file);
    std::string ns, name;
    split_symbol(symbol, ns, name);
    std::ostringstream o;
    o << "// Generated by asset_gen; do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace {\n";
    emit_bytes(o, "bytes", content);
    o << "}\n\nnamespace " << ns << " {\nstd::span<const std::uint8_t> " << name << "() { return {bytes, "
      << content.size() << "}; }\n}\n";
    write_file(out, o.str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if ((a.size() == 4 || a.size() == 5) && a[0] == "table") return table(a[1], a[2], a[3], a.size() > 4 ? a[4] : "");
    if (a.size() == 4 && a[0] == "blob") return blob(a[1], a[2], a[3]);
    std::cerr << "usage: asset_gen table <symbol> <page dir> <out.cpp> [cache dir]\n"
                 "       asset_gen blob <symbol> <file> <out.cpp>\n";
    return 2;
}
