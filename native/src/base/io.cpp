/*
 * Loops over write() until the whole buffer is written, skipping past short writes and retrying
 * after EINTR.
 */
#include "base/io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/syserr.h"

namespace tisko::base {

Status write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, std::min<std::size_t>(left, std::size_t{1} << 30));
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error_text(errno);
        }
        // A write that takes no byte would otherwise repeat forever.
        if (n == 0) return std::string("failed to write whole buffer");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

}  // namespace tisko::base
