// The ways of writing a string's escaped form, widest first. write_string
// uses the first one the processor can run; each writes exactly the same
// bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tisko::json {

struct Escaper {
    const char* name;
    bool (*available)();
    // Appends the quoted, escaped text to out; whether the text was all
    // ASCII.
    bool (*write)(std::string& out, std::string_view text);
};

std::span<const Escaper> escapers();

}  // namespace tisko::json
