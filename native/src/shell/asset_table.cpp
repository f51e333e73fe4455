#include "shell/asset_table.h"

#include <brotli/decode.h>

#include "shell/asset_hash.h"

namespace tisko::shell {

std::size_t asset_slot(std::string_view path, const std::uint32_t* seeds, std::size_t bucket_count,
                       std::size_t slot_count) {
    const std::size_t bucket = asset_hash(path, 0) % bucket_count;
    return asset_hash(path, std::uint64_t{seeds[bucket]} + 1) % slot_count;
}

const AssetEntry* AssetTable::find(std::string_view path) const {
    if (data_->slot_count == 0 || data_->bucket_count == 0) return nullptr;
    const AssetEntry& e = data_->slots[asset_slot(path, data_->seeds, data_->bucket_count, data_->slot_count)];
    return e.path == path ? &e : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
    const AssetEntry* e = find(path);
    if (!e) return std::nullopt;
    return brotli_decode({e->data, e->size}, e->decoded_size);
}

std::vector<std::string> AssetTable::script_hashes(std::string_view) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < data_->script_hash_count; ++i) out.emplace_back(data_->script_hashes[i]);
    return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t expected_size) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return std::nullopt;
    // Start at the expected size (one spare byte, so a stream that is longer
    // than it should be still shows as such), else at the stored size, and
    // grow as the stream unfolds.
    std::vector<std::uint8_t> out(expected_size ? expected_size + 1 : stream.size() < 64 ? 64 : stream.size());
    const std::uint8_t* next_in = stream.data();
    std::size_t avail_in = stream.size();
    std::size_t produced = 0;
    BrotliDecoderResult r;
    for (;;) {
        std::uint8_t* next_out = out.data() + produced;
        std::size_t avail_out = out.size() - produced;
        r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        produced = out.size() - avail_out;
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        break;
    }
    BrotliDecoderDestroyInstance(st);
    // Anything but a finished stream (cut short, corrupt) or trailing bytes
    // after its end counts as no file.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace tisko::shell
