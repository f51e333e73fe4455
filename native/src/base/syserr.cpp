#include "base/syserr.h"

#include <string.h>

namespace tisko::base {

std::string system_error_text(int errnum) {
    // strerrordesc_np ignores the locale, unlike strerror.
    const char* desc = strerrordesc_np(errnum);
    std::string text = desc ? desc : "Unknown error " + std::to_string(errnum);
    return text + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace tisko::base
