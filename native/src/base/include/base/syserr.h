#pragma once

#include <string>

namespace tisko::base {

// "<description of errnum> (os error <errnum>)", in English whatever the
// process's locale.
std::string system_error_text(int errnum);

}  // namespace tisko::base
