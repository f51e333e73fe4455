/*
 * Answers a web view request under the program's scheme by looking the URI up in the app's asset
 * table with resolve_asset, against app->origin. A failed lookup finishes the request with a 404
 * GError whose domain is the scheme name followed by "-assets" and whose message is the resolver's
 * text. A found asset is handed to WebKit as a stream over its body, with status 200 and its
 * content type.
 */
#include "scheme.h"

#include <libsoup/soup.h>

#include <vector>

#include "app_impl.h"
#include "shell/resolve.h"

namespace tisko::shell {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto served = resolve_asset(app->assets, uri ? uri : "", app->origin);
    if (!served) {
        const std::string domain = app->description.names.scheme + "-assets";
        g_autoptr(GError) err = g_error_new_literal(g_quark_from_string(domain.c_str()), 404, served.error().c_str());
        webkit_uri_scheme_request_finish_error(request, err);
        return;
    }
    const gsize size = served->body.size();
    // Moving the body into a heap vector keeps its buffer alive past this call; the GBytes free
    // function deletes the vector when the last reference to the bytes goes.
    auto* body = new std::vector<std::uint8_t>(std::move(served->body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    // The type also as a header, where the page's fetch() can read it. The
    // response takes the headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace tisko::shell
