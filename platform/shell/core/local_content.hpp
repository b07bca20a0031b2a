// The application's local content as the shell's scheme serves it: brotli-decompressed entries of
// the asset table, each with its content type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/core/app_context.hpp"

namespace lumor::shell {

struct LocalPage {
    std::string content_type;   // "text/html; charset=utf-8", ...
    std::string mime_type;      // "text/html"
    std::vector<std::uint8_t> bytes;
};

// The asset key of a request path: "/" is "/index.html"; nullopt for a path that cannot name an
// asset (no leading "/", a "." or ".." segment, a NUL).
std::optional<std::string> asset_key(std::string_view path);

// The content type by file extension; unknown ones are "application/octet-stream".
std::string mime_type_for(std::string_view key);

// Decompresses one brotli stream; nullopt when the data is not one complete stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(const std::vector<std::uint8_t>& compressed);

// The page at `path`, nullopt when the table has none (or it does not decompress).
std::optional<LocalPage> local_page(const AssetTable& assets, std::string_view path);

}  // namespace lumor::shell
