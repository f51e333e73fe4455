// Requests of the web view under the program's own scheme, answered from the
// embedded asset table.
#pragma once

#include <webkit2/webkit2.h>

namespace tisko::shell {

// data is the App::Impl.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);

}  // namespace tisko::shell
