// How a request of the web view under the program's own scheme becomes one
// file of the asset table and its content type.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/asset_table.h"

namespace tisko::shell {

struct ServedAsset {
    std::vector<std::uint8_t> body;
    std::string content_type;
    std::string key;  // the table path that answered
};

// `origin` is the scheme with "://localhost", e.g. "tisko://localhost". The
// error is "asset not found: <request path>".
Result<ServedAsset> resolve_asset(const AssetTable& table, std::string_view url, std::string_view origin);

// The request path of a URL: query and fragment dropped, origin removed, one
// trailing "/" removed, percent-decoded (invalid UTF-8 becomes U+FFFD), empty
// as "index.html", one leading "/" removed.
std::string request_path(std::string_view url, std::string_view origin);

// The content type of a request path answered with these bytes: ".svg" by
// its ending; else what the leading bytes show; else by the ending.
std::string content_type_for(std::string_view request_path, std::span<const std::uint8_t> content);

// The type the leading bytes show (pictures, fonts, archives, media, HTML
// and XML text), or nothing.
std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> content);

// %XX escapes decoded, then every ill-formed UTF-8 sequence replaced by
// U+FFFD (one per maximal ill-formed subpart).
std::string percent_decode_lossy(std::string_view text);

}  // namespace tisko::shell
