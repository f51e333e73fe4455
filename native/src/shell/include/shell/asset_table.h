// The page's files compiled into the program: each file one Brotli stream,
// found by its URL path through a static perfect-hash map that the build
// generates. Nothing here reads the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tisko::shell {

struct AssetEntry {
    std::string_view path;  // "/index.html", "/lib/katex/katex.min.css"
    const std::uint8_t* data;  // one complete Brotli stream
    std::size_t size;
    // The file's size once decoded (0 when not known), so that decoding
    // fills one buffer of the right size instead of growing one.
    std::size_t decoded_size = 0;
};

// The generated form: `slots` holds every entry at the slot its path hashes
// to, `seeds` the displacement seed of each first-level bucket.
struct AssetTableData {
    const AssetEntry* slots;
    std::size_t slot_count;
    const std::uint32_t* seeds;
    std::size_t bucket_count;
    const std::string_view* script_hashes;  // "'sha256-...'" per script file
    std::size_t script_hash_count;
};

// Slot of a path: first-level bucket by seed 0, then that bucket's seed.
std::size_t asset_slot(std::string_view path, const std::uint32_t* seeds, std::size_t bucket_count,
                       std::size_t slot_count);

class AssetTable {
public:
    explicit AssetTable(const AssetTableData& data) : data_(&data) {}

    // The stored stream of exactly this path, still compressed.
    const AssetEntry* find(std::string_view path) const;
    // The decoded bytes of exactly this path; nothing when the path is
    // missing or its stream does not decode in full.
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
    std::span<const AssetEntry> list() const { return {data_->slots, data_->slot_count}; }
    // The extra hashes of an HTML page (there are none) followed by the
    // hashes of every script file. Only a content-security policy would use
    // them, and the program sets none.
    std::vector<std::string> script_hashes(std::string_view html_path) const;

private:
    const AssetTableData* data_;
};

// Decodes one complete Brotli stream; nothing when it is broken or cut short.
// expected_size, when known, sizes the output at once.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t expected_size = 0);

}  // namespace tisko::shell
