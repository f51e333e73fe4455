// The per-run invoke key: 16 bytes from the operating system's random source,
// written in Z85 (ZeroMQ RFC 32). The bridge script presents it with every
// command; a request with another key is dropped unanswered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tisko::shell {

// Z85 of bytes whose count is a multiple of 4; nothing otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// A fresh key, or nothing when the random source cannot be read.
std::optional<std::string> new_invoke_key();

// Compares two keys in time independent of where they differ.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace tisko::shell
