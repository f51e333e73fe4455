// Asset request resolution on any URL: it answers a file of the table (the
// very bytes that path decodes to) or "asset not found: <request path>"; the
// request path is always UTF-8.
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "assets/embedded.h"
#include "fuzz_support.h"
#include "shell/resolve.h"

using namespace tisko::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const AssetTable table(tisko::assets::fixture_page());
    constexpr std::string_view kOrigin = "tisko://localhost";
    const std::string_view raw = as_text(data, size);
    // Half the inputs under the program's own origin, as the web view sends them.
    const std::string url = size > 0 && (data[0] & 1) ? std::string(kOrigin) + std::string(raw.substr(1))
                                                      : std::string(raw);

    const std::string path = request_path(url, kOrigin);
    FUZZ_CHECK(!tisko::base::check_utf8(path), "request path is not UTF-8");
    auto r = resolve_asset(table, url, kOrigin);
    if (r.ok()) {
        FUZZ_CHECK(!r->key.empty() && r->key.front() == '/');
        auto direct = table.get(r->key);
        FUZZ_CHECK(direct && *direct == r->body, "answered other bytes than %s holds", r->key.c_str());
        FUZZ_CHECK(!r->content_type.empty());
        FUZZ_CHECK(r->content_type == content_type_for(path, r->body));
    } else {
        FUZZ_CHECK(r.error() == "asset not found: " + path, "%s", r.error().c_str());
    }

    // The lossy UTF-8 repair: its output is UTF-8, and UTF-8 passes unchanged.
    const std::string repaired = tisko::base::utf8_lossy(raw);
    FUZZ_CHECK(!tisko::base::check_utf8(repaired));
    if (!tisko::base::check_utf8(raw)) FUZZ_CHECK(repaired == raw);
    return 0;
}
