// Writing to a descriptor.
#pragma once

#include <string_view>

#include "base/result.h"

namespace tisko::base {

// Writes every byte to fd, in pieces of at most 1 GiB, going on after a short
// write or an interrupted one. "failed to write whole buffer" when a write
// takes no byte at all; any other failure is the system's text.
Status write_all(int fd, std::string_view bytes);

}  // namespace tisko::base
