/*
 * Exercises the lookup that answers a request path from a table of Brotli-compressed assets. Two
 * tests use the stub's table, one with paths that must give a decompressed page and one with paths
 * that must give nothing. The third builds tables around damaged streams, so a failed
 * decompression has to surface as a missing page. The last checks the mapping from extension to
 * type, which needs no table.
 */
#include <gtest/gtest.h>

#include <string>

#include "dist-stub/embedded_assets.hpp"
#include "platform/shell/core/local_content.hpp"

namespace lumor::shell {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(LocalContent, ServesThePlaceholderPageDecompressed) {
    const AssetTable assets = dist_stub::embedded_asset_table();
    for (std::string_view path : {"/index.html", "/"}) {
        auto page = local_page(assets, path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
        EXPECT_EQ(page->mime_type, "text/html");
        const std::string html = text_of(page->bytes);
        EXPECT_TRUE(html.starts_with("<!doctype html>")) << html;
        EXPECT_NE(html.find("<body></body>"), std::string::npos) << html;
    }
}

TEST(LocalContent, UnknownOrUnsafePathsFindNothing) {
    const AssetTable assets = dist_stub::embedded_asset_table();
    // Keys match exactly: case is not folded, dot segments are not resolved, and a missing leading
    // or extra trailing slash is not forgiven.
    for (std::string_view path : {"/missing.html", "index.html", "/index.html/", "/./index.html", "/../index.html", "",
                                  "/INDEX.HTML"}) {
        EXPECT_FALSE(local_page(assets, path)) << path;
    }
}

TEST(LocalContent, BrokenStreamsAreRefused) {
    const AssetTable good = dist_stub::embedded_asset_table();
    const auto& stream = good.compressed.at("/index.html");
    // The intact stream must decompress first, or the refusals below would prove nothing.
    ASSERT_TRUE(brotli_decompress(stream));

    std::vector<std::uint8_t> cut(stream.begin(), stream.end() - 1);
    std::vector<std::uint8_t> trailing = stream;
    trailing.push_back(0x00);
    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
    for (const auto& bytes : {cut, trailing, garbage}) {
        EXPECT_FALSE(brotli_decompress(bytes));
        AssetTable table;
        table.compressed.emplace("/index.html", bytes);
        EXPECT_FALSE(local_page(table, "/index.html"));
    }
}

TEST(LocalContent, ContentTypesByExtension) {
    // A name that is nothing but an extension still counts as one; without a known extension the
    // type is application/octet-stream.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/index.html", "text/html"},   {"/a/app.js", "text/javascript"}, {"/s.css", "text/css"},
        {"/d.json", "application/json"}, {"/i.svg", "image/svg+xml"},   {"/i.png", "image/png"},
        {"/m.wasm", "application/wasm"}, {"/x.bin", "application/octet-stream"}, {"/.html", "text/html"},
        {"/noext", "application/octet-stream"},
    };
    for (const auto& [key, mime] : cases) EXPECT_EQ(mime_type_for(key), mime) << key;
}

}  // namespace
}  // namespace lumor::shell
