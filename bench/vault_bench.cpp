// The vault's costly paths next to the raw work inside them: unlock against
// one PBKDF2 call, blob sealing against bare EVP calls, a password change of
// 1,000 notes against decrypting, encrypting and writing the same bytes, and
// load_index of 10,000 records against decrypting it. After the usual table
// it prints each pair side by side with its ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "crypto.h"
#include "vault/dispatch.h"
#include "fs.h"
#include "json/json.h"

namespace {

using namespace tisko::vault;
using tisko::Reply;
constexpr const char* kApp = "com.tisko.notes";

// A per-process folder under /tmp, emptied on every call. Errors are ignored here, unlike in
// io_bench.
std::string scratch(const std::string& name) {
    std::string dir = "/tmp/tisko-bench-" + std::to_string(::getpid()) + "/" + name;
    (void)fs::remove_tree(dir);
    (void)fs::make_dirs(dir);
    return dir;
}

std::string call(AppState& state, std::string_view name, const std::string& args) {
    Reply r;
    CommandContext ctx{state, kApp};
    dispatch_command(ctx, name, args, r);
    if (!r.ok) {
        std::fprintf(stderr, "%.*s failed: %s\n", int(name.size()), name.data(), r.error.c_str());
        std::abort();
    }
    // Returns the reply's JSON value, so benchmarks can keep it from being optimized away.
    return r.value_json;
}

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

// A fixed key, the same on every call. Blobs encrypted during setup can be decrypted in the loop,
// and both sides of a pair use the same key.
KeyBytes test_key() {
    KeyBytes k;
    for (int i = 0; i < 32; ++i) k[i] = static_cast<std::uint8_t>(i * 7);
    return k;
}

// Bare AES-256-GCM, as a caller of OpenSSL would write it.
std::string raw_encrypt(const std::string& plain, const KeyBytes& key) {
    // Same layout as the vault's benchmark counterpart: a 12-byte nonce, the ciphertext, then a
    // 16-byte tag, which is 28 bytes more than the plaintext.
    std::string out(plain.size() + 28, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    RAND_bytes(o, 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), o);
    int len = 0;
    EVP_EncryptUpdate(ctx, o + 12, &len, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, o + 12 + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + 12 + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

std::string raw_decrypt(const std::string& blob, const KeyBytes& key) {
    const std::size_t n = blob.size() - 28;
    std::string out(n, '\0');
    auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), in);
    int len = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, in + 12, int(n));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(in + 12 + n));
    // A failed tag check aborts, so a wrong key cannot be timed as a success.
    if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len) != 1) std::abort();
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Writes the file without fsync, so the raw rewrite leaves out the flushing that the vault's path
// includes.
void raw_write(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    ::close(fd);
}

// ---- unlock ----

void BM_Unlock(benchmark::State& st) {
    ::setenv("XDG_DATA_HOME", scratch("unlock").c_str(), 1);
    AppState state;
    // The profile is created once; each iteration then unlocks it with the same password.
    call(state, "init_keys", args({{"profile", "Bench"}, {"password", "correct horse"}}));
    for (auto _ : st)
        benchmark::DoNotOptimize(call(state, "unlock", args({{"profile", "Bench"}, {"password", "correct horse"}})));
}
BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond);

void BM_RawPbkdf2(benchmark::State& st) {
    unsigned char salt[16] = {1, 2, 3}, out[32];
    for (auto _ : st) {
        // 13 is the length of "correct horse". The work is 100,000 rounds of HMAC-SHA-256 giving a
        // 32-byte key, with a salt that is mostly zeros.
        PKCS5_PBKDF2_HMAC("correct horse", 13, salt, 16, 100000, EVP_sha256(), 32, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RawPbkdf2)->Unit(benchmark::kMillisecond);

// ---- blobs ----

void BM_BlobEncrypt(benchmark::State& st) {
    std::string plain(std::size_t(st.range(0)), 'x');
    // test_key() is built on every iteration here and in BM_RawEvpEncrypt, so both sides of the
    // pair carry that same small cost.
    for (auto _ : st) benchmark::DoNotOptimize(encrypt_blob(plain, test_key()));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_BlobEncrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_RawEvpEncrypt(benchmark::State& st) {
    std::string plain(std::size_t(st.range(0)), 'x');
    for (auto _ : st) benchmark::DoNotOptimize(raw_encrypt(plain, test_key()));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_RawEvpEncrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_BlobDecrypt(benchmark::State& st) {
    // The blob comes from raw_encrypt, so BM_BlobDecrypt and BM_RawEvpDecrypt are handed identical
    // bytes.
    std::string blob = raw_encrypt(std::string(std::size_t(st.range(0)), 'x'), test_key());
    for (auto _ : st) benchmark::DoNotOptimize(decrypt_blob(blob, test_key()));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_BlobDecrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_RawEvpDecrypt(benchmark::State& st) {
    std::string blob = raw_encrypt(std::string(std::size_t(st.range(0)), 'x'), test_key());
    for (auto _ : st) benchmark::DoNotOptimize(raw_decrypt(blob, test_key()));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_RawEvpDecrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// ---- password change of 1,000 notes of 10 KB ----

constexpr int kNotes = 1000;
std::string note_text(int i) {
    // The text is 10,240 bytes of one letter chosen by i % 26. The replace puts "note <i>" plus
    // ten spaces over the first 16 bytes, so the length stays 10,240 for single-digit i and grows
    // by one byte for each extra digit (i = 999 gives 10,242).
    std::string t(10 * 1024, 'a' + char(i % 26));
    t.replace(0, 16, "note " + std::to_string(i) + "          ");
    return t;
}

void BM_ChangePassword1000Notes(benchmark::State& st) {
    ::setenv("XDG_DATA_HOME", scratch("change").c_str(), 1);
    AppState state;
    call(state, "init_keys", args({{"profile", "Bench"}, {"password", "p0"}}));
    for (int i = 0; i < kNotes; ++i)
        call(state, "save_note",
             args({{"profile", "Bench"}, {"noteId", "note_" + std::to_string(i)}, {"noteJson", note_text(i)}}));
    // An empty index is saved next to the notes before any password change is timed.
    call(state, "save_index", args({{"profile", "Bench"}, {"indexJson", "[]"}}));
    int n = 0;
    for (auto _ : st)
        call(state, "change_password", args({{"profile", "Bench"}, {"newPassword", "p" + std::to_string(++n)}}));
}
// Five iterations are fixed because each one rewrites all 1,000 notes. PairReporter looks the
// result up under the name with its "/iterations:5" suffix.
BENCHMARK(BM_ChangePassword1000Notes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same bytes: one key derivation, then for each note read, decrypt,
// encrypt and write back, with no staging, flushing or renaming.
void BM_RawRewrite1000Notes(benchmark::State& st) {
    std::string dir = scratch("raw-change");
    KeyBytes key = test_key();
    for (int i = 0; i < kNotes; ++i)
        raw_write(dir + "/note_" + std::to_string(i) + ".enc", raw_encrypt(note_text(i), key));
    for (auto _ : st) {
        unsigned char salt[16] = {9}, next[32];
        // One key derivation per iteration stands in for deriving the new key. The notes are then
        // re-encrypted under the same key, so the files stay readable on the next iteration.
        PKCS5_PBKDF2_HMAC("p", 1, salt, 16, 100000, EVP_sha256(), 32, next);
        for (int i = 0; i < kNotes; ++i) {
            std::string path = dir + "/note_" + std::to_string(i) + ".enc";
            // Each note is read back through the vault's own fs::read_file before it is decrypted
            // and rewritten.
            auto blob = fs::read_file(path);
            raw_write(path, raw_encrypt(raw_decrypt(*blob, key), key));
        }
    }
}
BENCHMARK(BM_RawRewrite1000Notes)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- load_index of 10,000 records ----

std::string big_index() {
    // 10,000 records that are identical except for their id and title number, written as one JSON
    // array.
    std::string out = "[";
    for (int i = 0; i < 10000; ++i) {
        if (i) out += ",";
        out += "{\"id\":\"note_1700000000000_" + std::to_string(i) + "\",\"title\":\"A title for note " +
               std::to_string(i) +
               "\",\"excerpt\":\"Some text of the note, up to a hundred characters, as the index keeps it for "
               "the list...\",\"updated_at\":1700000000000,\"created_at\":1700000000000,\"tags\":[\"work\",\"ideas\"],"
               "\"is_favorite\":false,\"is_trashed\":false,\"format\":\"markdown\"}";
    }
    return out + "]";
}

void BM_LoadIndex10000(benchmark::State& st) {
    ::setenv("XDG_DATA_HOME", scratch("index").c_str(), 1);
    AppState state;
    call(state, "init_keys", args({{"profile", "Bench"}, {"password", "p"}}));
    const std::string index = big_index();
    call(state, "save_index", args({{"profile", "Bench"}, {"indexJson", index}}));
    for (auto _ : st) benchmark::DoNotOptimize(call(state, "load_index", args({{"profile", "Bench"}})));
    // Throughput counts the plaintext index size, the same measure BM_RawDecryptIndex10000 uses.
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(index.size()));
}
BENCHMARK(BM_LoadIndex10000)->Unit(benchmark::kMillisecond);

void BM_RawDecryptIndex10000(benchmark::State& st) {
    const std::string index = big_index();
    const std::string blob = raw_encrypt(index, test_key());
    for (auto _ : st) benchmark::DoNotOptimize(raw_decrypt(blob, test_key()));
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(index.size()));
}
BENCHMARK(BM_RawDecryptIndex10000)->Unit(benchmark::kMillisecond);

// Keeps every run's time per iteration to print the pairs afterwards.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Times are stored in milliseconds, keyed by the run's full name, so runs with different
        // units can be compared. A later run with the same name replaces an earlier one.
        for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime() * unit_ms(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    void print_pairs() const {
        // Each name has to match the registered one exactly, including the argument and any
        // iterations suffix; otherwise the pair is silently skipped.
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_Unlock", "BM_RawPbkdf2"},
            {"BM_BlobEncrypt/1024", "BM_RawEvpEncrypt/1024"},
            {"BM_BlobEncrypt/65536", "BM_RawEvpEncrypt/65536"},
            {"BM_BlobEncrypt/1048576", "BM_RawEvpEncrypt/1048576"},
            {"BM_BlobDecrypt/1024", "BM_RawEvpDecrypt/1024"},
            {"BM_BlobDecrypt/65536", "BM_RawEvpDecrypt/65536"},
            {"BM_BlobDecrypt/1048576", "BM_RawEvpDecrypt/1048576"},
            {"BM_ChangePassword1000Notes/iterations:5", "BM_RawRewrite1000Notes/iterations:5"},
            {"BM_LoadIndex10000", "BM_RawDecryptIndex10000"},
        };
        std::printf("\n%-42s %12s   %-40s %12s %8s\n", "vault", "ms", "raw work", "ms", "ratio");
        for (auto [ours, raw] : pairs) {
            auto a = times_.find(ours), b = times_.find(raw);
            // Pairs with a side that did not run, for example because of a benchmark filter, are
            // left out.
            if (a == times_.end() || b == times_.end()) continue;
            // The ratio is vault time divided by raw time, so 2.00x means the vault path took
            // twice as long.
            std::printf("%-42s %12.4f   %-40s %12.4f %7.2fx\n", ours, a->second, raw, b->second, a->second / b->second);
        }
    }

private:
    static double unit_ms(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1e-6;
            case benchmark::kMicrosecond: return 1e-3;
            case benchmark::kMillisecond: return 1.0;
            case benchmark::kSecond: return 1e3;
        }
        return 1.0;
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    // The custom reporter is passed in so it sees every run before the pairs are printed.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_pairs();
    (void)fs::remove_tree("/tmp/tisko-bench-" + std::to_string(::getpid()));
    benchmark::Shutdown();
    return 0;
}
