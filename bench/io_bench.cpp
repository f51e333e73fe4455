// The vault's document and picture commands, and the serving of the embedded
// page, next to the raw work inside them:
//   save_note of 1 KB, 100 KB, 10 MB   vs AES-256-GCM + write + fsync, and vs
//                                      the least crash-safe replace
//                                      (temporary file, fsync, rename, fsync
//                                      of the directory)
//   load_note of the same              vs read + AES-256-GCM open
//   save_media / load_media of 5 MB    vs the same raw work plus OpenSSL base64
//   serving every asset (Brotli)       vs BrotliDecoderDecompress of each stream
// The commands run through dispatch_command with their JSON arguments, as the
// bridge hands them over; files go to $TISKO_BENCH_DIR (default: a folder in
// the working directory), which should be on the disk the program uses.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vault/dispatch.h"
#include "assets/embedded.h"
#include "fs.h"
#include "json/json.h"
#include "shell/asset_table.h"
#include "shell/resolve.h"

namespace {

using namespace tisko::vault;
using tisko::Reply;
// Every command goes through a CommandContext that carries this name along with the AppState.
constexpr const char* kApp = "com.tisko.notes";

// Returns a fresh, empty directory at <root>/io-<pid>/<name>, where root is $TISKO_BENCH_DIR or
// "bench-scratch". The pid keeps parallel runs apart, and main removes the whole io-<pid> tree
// with the same formula, so the two must stay in step. Aborts if the directory cannot be made, so
// a benchmark never runs against a missing folder.
std::string scratch(const std::string& name) {
    const char* env = std::getenv("TISKO_BENCH_DIR");
    std::string root = std::string(env && *env ? env : "bench-scratch") + "/io-" + std::to_string(::getpid());
    std::string dir = root + "/" + name;
    (void)fs::remove_tree(dir);
    // Any old copy is removed first, so a benchmark never starts on files left by an earlier run
    // of the same name.
    if (auto err = fs::make_dirs(dir)) {
        std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), err->c_str());
        std::abort();
    }
    return dir;
}

// Runs one command the way the bridge would and aborts on any error. A failing command would
// otherwise be timed as a fast no-op. When out is given, it receives the reply's JSON value by
// move.
void must(AppState& state, std::string_view name, const std::string& args, std::string* out = nullptr) {
    Reply r;
    CommandContext ctx{state, kApp};
    dispatch_command(ctx, name, args, r);
    if (!r.ok) {
        std::fprintf(stderr, "%.*s failed: %s\n", int(name.size()), name.data(), r.error.c_str());
        std::abort();
    }
    if (out) *out = std::move(r.value_json);
}

// Builds a flat JSON object whose values are all strings. A comma is added before every member
// except the first, which is detected by the text still being just "{".
std::string args(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    std::string out = "{";
    for (auto& [k, v] : members) {
        if (out.size() > 1) out += ",";
        tisko::json::write_string(out, k);
        out += ":";
        tisko::json::write_string(out, v);
    }
    return out + "}";
}

// Markdown as people write it: words, punctuation, quotes and line breaks,
// so the JSON text carries escapes as the page's does.
std::string note_text(std::size_t size) {
    // Includes two-byte UTF-8 words and characters that need JSON escapes, so the cut at the end
    // and the JSON writer both meet them.
    static const char* words[] = {"the",    "note",     "keeps",      "a",     "list",  "of",
                                  "things", "**bold**", "\"quoted\"", "über",  "naïve", "- item",
                                  "`code`", "and",      "more",       "words", "here",  "#"};
    // The fixed seed makes every size the same text up to its length. Reruns produce identical
    // bytes.
    std::mt19937 rng(42);
    std::string t;
    t.reserve(size + 16);
    while (t.size() < size) {
        t += words[rng() % (sizeof words / sizeof *words)];
        t += rng() % 12 == 0 ? '\n' : ' ';
    }
    // The cut at size can land inside a two-byte character. The next lines first drop trailing
    // continuation bytes (10xxxxxx), then a dangling lead byte (>= 0xC0). A cut right after a
    // complete "ü" drops both of its bytes, so the result can be up to two bytes short of size.
    t.resize(size);
    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
    if (!t.empty() && static_cast<unsigned char>(t.back()) >= 0xC0) t.pop_back();
    return t;
}

// Pseudo-random bytes with a fixed seed, the same for every call of the same size.
std::string picture(std::size_t size) {
    std::string b(size, '\0');
    std::mt19937 rng(7);
    for (auto& c : b) c = static_cast<char>(rng());
    return b;
}

// One random key per process, made on first use and shared by raw_seal and raw_open, so the raw
// load benchmarks can open what they sealed.
const std::array<std::uint8_t, 32>& raw_key() {
    static std::array<std::uint8_t, 32> k = [] {
        std::array<std::uint8_t, 32> out{};
        RAND_bytes(out.data(), 32);
        return out;
    }();
    return k;
}

// ---- the raw work, as a caller of OpenSSL and POSIX would write it ----

std::string raw_seal(std::string_view plain) {
    // Layout is a 12-byte nonce, then ciphertext as long as the plaintext, then a 16-byte tag. A 1
    // KB note becomes 1024 + 28 = 1052 bytes.
    std::string out(plain.size() + 28, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // A fresh nonce is drawn on every seal, so repeated iterations never reuse one under the same
    // key.
    RAND_bytes(o, 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, raw_key().data(), o);
    int len = 0;
    EVP_EncryptUpdate(ctx, o + 12, &len, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, o + 12 + len, &len);
    // GCM adds no padding, so the tag always sits at 12 + plain.size().
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + 12 + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

std::string raw_open(const std::string& blob) {
    // Expects a blob from raw_seal, at least 28 bytes long. The nonce is read from its head and
    // the tag from its tail.
    const std::size_t n = blob.size() - 28;
    std::string out(n, '\0');
    auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, raw_key().data(), in);
    int len = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, in + 12, int(n));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(in + 12 + n));
    // The tag is checked here, and any mismatch aborts instead of returning unauthenticated bytes.
    if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len) != 1) std::abort();
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

void raw_write_fsync(const std::string& path, const std::string& bytes) {
    // O_TRUNC lets each iteration overwrite the same path. Because of the fsync, the timing
    // includes the flush to disk.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0) std::abort();
    ::close(fd);
}

// The least a crash-safe replace takes: a temporary file written and flushed,
// renamed over the old one, and the directory flushed so the rename lasts.
void raw_safe_replace(const std::string& dir, const std::string& name, const std::string& bytes) {
    // The temporary file sits in the same directory, so the rename stays on one filesystem and
    // replaces the old file in a single step.
    const std::string tmp = dir + "/." + name + ".tmp", path = dir + "/" + name;
    raw_write_fsync(tmp, bytes);
    if (::rename(tmp.c_str(), path.c_str()) != 0) std::abort();
    // The directory itself is flushed so that the rename survives a crash.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
}

std::string raw_read(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    // The size comes from seeking to the end. The pread from offset 0 then reads the whole file
    // without depending on the seek position.
    std::string out(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, out.data(), out.size(), 0) != ssize_t(out.size())) std::abort();
    ::close(fd);
    return out;
}

std::string raw_b64_decode(const std::string& text) {
    // EVP_DecodeBlock counts padding as zero bytes. A 5 MB picture encodes to 6,990,508 characters
    // ending in one "=", which decodes to 5,242,881 bytes; subtracting the one pad gives
    // 5,242,880.
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) std::abort();
    std::size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(std::size_t(n) - pad);
    return out;
}

std::string raw_b64_encode(const std::string& bytes) {
    // The extra byte holds the NUL that EVP_EncodeBlock writes. For 5,242,880 bytes this is
    // (5,242,882 / 3) * 4 + 1 = 6,990,509, cut back to the returned 6,990,508.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(n));
    return out;
}

// An unlocked profile of the vault in its own data home.
struct Profile {
    // init_keys in the constructor leaves this state unlocked for the profile "Bench".
    AppState state;
    explicit Profile(const std::string& name) {
        ::setenv("XDG_DATA_HOME", scratch(name).c_str(), 1);
        must(state, "init_keys", args({{"profile", "Bench"}, {"password", "bench"}}));
    }
};

// ---- notes ----

void BM_SaveNote(benchmark::State& st) {
    // The folder name carries the size, so each argument works on its own profile.
    Profile p("save-note-" + std::to_string(st.range(0)));
    const std::string a = args(
        {{"profile", "Bench"}, {"noteId", "note_1"}, {"noteJson", note_text(std::size_t(st.range(0)))}});
    // The same noteId is saved on every iteration, so each save replaces the previous note.
    for (auto _ : st) must(p.state, "save_note", a);
    // Bytes count the note text only, not its JSON escaping, so the throughput matches the raw
    // benchmarks.
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}

void BM_RawSaveNote(benchmark::State& st) {
    const std::string path = scratch("raw-save-note-" + std::to_string(st.range(0))) + "/note_1.enc";
    const std::string text = note_text(std::size_t(st.range(0)));
    // Sealing stays inside the loop so the encryption is timed along with the write, as it is
    // inside save_note.
    for (auto _ : st) raw_write_fsync(path, raw_seal(text));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}

void BM_RawSafeSaveNote(benchmark::State& st) {
    const std::string dir = scratch("raw-safe-save-note-" + std::to_string(st.range(0)));
    const std::string text = note_text(std::size_t(st.range(0)));
    for (auto _ : st) raw_safe_replace(dir, "note_1.enc", raw_seal(text));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}

void BM_LoadNote(benchmark::State& st) {
    Profile p("load-note-" + std::to_string(st.range(0)));
    // The note is saved once before timing starts; only load_note is timed.
    must(p.state, "save_note",
         args({{"profile", "Bench"}, {"noteId", "note_1"}, {"noteJson", note_text(std::size_t(st.range(0)))}}));
    const std::string a = args({{"profile", "Bench"}, {"noteId", "note_1"}});
    std::string answer;
    for (auto _ : st) {
        must(p.state, "load_note", a, &answer);
        benchmark::DoNotOptimize(answer);
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}

void BM_RawLoadNote(benchmark::State& st) {
    const std::string path = scratch("raw-load-note-" + std::to_string(st.range(0))) + "/note_1.enc";
    // The sealed file is written once; each iteration reads it back and opens it.
    raw_write_fsync(path, raw_seal(note_text(std::size_t(st.range(0)))));
    for (auto _ : st) benchmark::DoNotOptimize(raw_open(raw_read(path)));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}

// Real time is used because fsync waits on the disk, and CPU time would leave that wait out.
BENCHMARK(BM_SaveNote)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawSaveNote)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawSafeSaveNote)
    ->Arg(1 << 10)
    ->Arg(100 << 10)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_LoadNote)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawLoadNote)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- pictures: 5 MB, base64 in and out ----

constexpr std::size_t kPicture = 5 << 20;

// The base64 argument is built once outside the loop, so only the command's decoding, sealing and
// writing are timed.
void BM_SaveMedia(benchmark::State& st) {
    Profile p("save-media");
    const std::string a = args(
        {{"profile", "Bench"}, {"mediaId", "file_1"}, {"mediaBytesB64", raw_b64_encode(picture(kPicture))}});
    for (auto _ : st) must(p.state, "save_media", a);
}

void BM_RawSaveMedia(benchmark::State& st) {
    const std::string path = scratch("raw-save-media") + "/file_1.enc";
    const std::string b64 = raw_b64_encode(picture(kPicture));
    // Decoding runs inside the loop to match the base64 work that save_media's argument demands.
    for (auto _ : st) raw_write_fsync(path, raw_seal(raw_b64_decode(b64)));
}

void BM_LoadMedia(benchmark::State& st) {
    Profile p("load-media");
    must(p.state, "save_media",
         args({{"profile", "Bench"}, {"mediaId", "file_1"}, {"mediaBytesB64", raw_b64_encode(picture(kPicture))}}));
    const std::string a = args({{"profile", "Bench"}, {"mediaId", "file_1"}});
    std::string answer;
    for (auto _ : st) {
        must(p.state, "load_media", a, &answer);
        benchmark::DoNotOptimize(answer);
    }
}

void BM_RawLoadMedia(benchmark::State& st) {
    const std::string path = scratch("raw-load-media") + "/file_1.enc";
    raw_write_fsync(path, raw_seal(picture(kPicture)));
    // Encoding to base64 runs inside the loop, mirroring the base64 text that load_media returns.
    for (auto _ : st) benchmark::DoNotOptimize(raw_b64_encode(raw_open(raw_read(path))));
}

BENCHMARK(BM_SaveMedia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSaveMedia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMedia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLoadMedia)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the embedded page ----

const tisko::shell::AssetTable& page_table() {
    // The table is built once per process and shared by both asset benchmarks, so building it is
    // never part of a timing.
    static const tisko::shell::AssetTable table(tisko::assets::page());
    return table;
}

// Every asset once, as the web view asks for it.
void BM_ServeAllAssets(benchmark::State& st) {
    std::vector<std::string> urls;
    // Entries with an empty path are skipped; the same filter is used in BM_RawBrotliAllAssets so
    // both cover the same assets.
    for (const auto& e : page_table().list())
        if (!e.path.empty()) urls.push_back("tisko://localhost" + std::string(e.path));
    std::size_t bytes = 0;
    for (auto _ : st) {
        for (const auto& url : urls) {
            auto r = tisko::shell::resolve_asset(page_table(), url, "tisko://localhost");
            if (!r.ok()) std::abort();
            // bytes adds up over all iterations, so SetBytesProcessed receives the total for the
            // whole run.
            bytes += r->body.size();
            benchmark::DoNotOptimize(r);
        }
    }
    st.counters["assets"] = double(urls.size());
    st.SetBytesProcessed(std::int64_t(bytes));
}

// The same streams through the one-shot decoder into a buffer of the right
// size, which a caller knowing each file's size would write.
void BM_RawBrotliAllAssets(benchmark::State& st) {
    struct Stream {
        const std::uint8_t* data;
        std::size_t size, decoded;
    };
    std::vector<Stream> streams;
    for (const auto& e : page_table().list()) {
        if (e.path.empty()) continue;
        // The decoded size comes from the table's own lookup, so the output buffer is exactly
        // large enough for one-shot decoding.
        streams.push_back({e.data, e.size, page_table().get(e.path)->size()});
    }
    std::size_t bytes = 0;
    for (auto _ : st) {
        for (const auto& s : streams) {
            // The buffer is allocated inside the loop, so its cost is timed the same way a
            // per-request body would be.
            std::vector<std::uint8_t> out(s.decoded);
            // n goes in as the buffer's capacity and comes back as the number of bytes written.
            std::size_t n = out.size();
            if (BrotliDecoderDecompress(s.size, s.data, &n, out.data()) != BROTLI_DECODER_RESULT_SUCCESS) std::abort();
            bytes += n;
            benchmark::DoNotOptimize(out);
        }
    }
    st.SetBytesProcessed(std::int64_t(bytes));
}

BENCHMARK(BM_ServeAllAssets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawBrotliAllAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const char* env = std::getenv("TISKO_BENCH_DIR");
    (void)fs::remove_tree(std::string(env && *env ? env : "bench-scratch") + "/io-" + std::to_string(::getpid()));
    benchmark::Shutdown();
    return 0;
}
