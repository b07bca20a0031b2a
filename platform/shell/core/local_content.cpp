/*
 * Turns a request path into a page ready to serve. local_page checks the path with asset_key,
 * looks the key up in the asset table, decompresses the entry and takes the type from the key's
 * extension. A refused path, an unknown key and a broken entry all end in the same nullopt, and
 * nothing is kept between calls.
 */
#include "platform/shell/core/local_content.hpp"

#include <brotli/decode.h>

#include <memory>

namespace lumor::shell {

std::optional<std::string> asset_key(std::string_view path) {
    if (!path.starts_with('/')) return std::nullopt;
    if (path == "/") return std::string("/index.html");
    // Compares whole segments between slashes: "/a/../b" gives "a", then "..", and is refused,
    // while "/a..b" passes.
    std::size_t start = 1;
    while (start <= path.size()) {
        // The last segment has no slash after it; clamping npos to the size lets `end + 1` step
        // past the end, which stops the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return std::nullopt;
        start = end + 1;
    }
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

std::string mime_type_for(std::string_view key) {
    struct Kind {
        std::string_view extension, mime;
    };
    static constexpr Kind KINDS[] = {
        {".html", "text/html"},       {".htm", "text/html"},        {".js", "text/javascript"},
        {".mjs", "text/javascript"},  {".css", "text/css"},         {".json", "application/json"},
        {".svg", "image/svg+xml"},    {".png", "image/png"},        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},      {".gif", "image/gif"},        {".webp", "image/webp"},
        {".ico", "image/x-icon"},     {".wasm", "application/wasm"}, {".txt", "text/plain"},
        {".woff2", "font/woff2"},     {".woff", "font/woff"},
    };
    for (const Kind& kind : KINDS) {
        // The match is case-sensitive: "/A.PNG" gets the default type.
        if (key.size() > kind.extension.size() && key.ends_with(kind.extension)) return std::string(kind.mime);
    }
    return "application/octet-stream";
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(const std::vector<std::uint8_t>& compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[16384];
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    // The decoder state and the input position carry over between turns while the output buffer
    // starts afresh, so a 40000-byte page needs at least three turns of 16384.
    for (;;) {
        std::size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Taken before the result is looked at, since the final piece can arrive together with
        // SUCCESS.
        out.insert(out.end(), buffer, next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the entry is not one stream.
            if (available_in != 0) return std::nullopt;
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;   // an error, or the input ended inside the stream
    }
}

std::optional<LocalPage> local_page(const AssetTable& assets, std::string_view path) {
    const auto key = asset_key(path);
    if (!key) return std::nullopt;
    const auto entry = assets.compressed.find(*key);
    if (entry == assets.compressed.end()) return std::nullopt;
    auto bytes = brotli_decompress(entry->second);
    if (!bytes) return std::nullopt;
    LocalPage page;
    page.mime_type = mime_type_for(*key);
    const bool text = page.mime_type.starts_with("text/") || page.mime_type == "application/json" ||
                      page.mime_type == "image/svg+xml";
    // "/app.js" gives "text/javascript; charset=utf-8", "/logo.png" plain "image/png".
    page.content_type = text ? page.mime_type + "; charset=utf-8" : page.mime_type;
    page.bytes = std::move(*bytes);
    return page;
}

}  // namespace lumor::shell
