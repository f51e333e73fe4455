// The hash behind the asset table's static perfect-hash map. The build-time
// generator and the run-time lookup both include this one definition, so the
// slots the generator chose are the slots the program looks in.
#pragma once

#include <cstdint>
#include <string_view>

namespace tisko::shell {

// FNV-1a over the bytes, started from the seed, then a 64-bit finaliser so
// that nearby seeds give unrelated slots.
constexpr std::uint64_t asset_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace tisko::shell
