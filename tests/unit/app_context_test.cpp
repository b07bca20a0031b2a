// The application context: local page, icon, the shell interface script and manifests. The
// identity it carries is what pages read back (the road and start-up stories).
#include "src/app/app_context.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dist-stub/embedded_assets.hpp"
#include "platform/shell/gtk/global_script_interface.hpp"

namespace {

// Drains the stream in 256-byte pieces, so the size of the page need not be known beforehand. A
// truncated stream makes the decoder ask for more input, which ends the loop and fails the success
// check below instead of spinning.
std::string decompress(const std::vector<std::uint8_t>& stream) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t buffer[256];
        std::size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out is what the decoder left unused, so only the filled front of the buffer is
        // appended.
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(available_in, 0u) << "bytes after the end of the stream";
    return out;
}

// Built on the first call and shared by the tests of this file; the static keeps references into
// it valid until the process ends.
const lumor::shell::AppContext& context() {
    static const lumor::shell::AppContext built =
        lumor::app::run_context_builder(lumor::dist_stub::embedded_asset_table());
    return built;
}

TEST(AppContext, LocalPageIsOneBrotliStreamOfAnEmptyDocument) {
    const auto& compressed = context().assets.compressed;
    ASSERT_EQ(compressed.size(), 1u);
    const auto page = compressed.find("/index.html");
    // Must stop here: the next line dereferences the iterator.
    ASSERT_NE(page, compressed.end());
    const std::string html = decompress(page->second);
    EXPECT_TRUE(html.starts_with("<!doctype html>\n")) << html;
    EXPECT_NE(html.find("<body></body>"), std::string::npos) << html;
    EXPECT_NE(html.find("</html>"), std::string::npos) << html;
}

TEST(AppContext, WindowIcon) {
    const auto& icon = context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_NE(icon.rgba, nullptr);
    // The product icon is opaque at its centre and transparent at the very corner.
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
    // Pixels are four bytes, row by row, with alpha last: the centre at row 16, column 16 is byte
    // 528 * 4 + 3 = 2115, and the first pixel's alpha is byte 3.
    EXPECT_EQ(icon.rgba[3], 0);
}

TEST(AppContext, TheShellInterfaceIsTheOneGlobalScript) {
    const auto& scripts = context().global_scripts;
    // Asserted before scripts[0] is read, since indexing an empty list is undefined.
    ASSERT_EQ(scripts.size(), 1u);
    // Referred to, not copied.
    EXPECT_EQ(scripts[0].data(), lumor::shell::GLOBAL_SCRIPT_INTERFACE.data());
    EXPECT_NE(scripts[0].find("__LUMOR_SHELL__"), std::string_view::npos);
    EXPECT_NE(scripts[0].find("invoke"), std::string_view::npos);
}

TEST(AppContext, ManifestsByName) {
    std::vector<std::string> names;
    for (const auto& [name, manifest] : context().permission_manifests) names.push_back(name);
    // The comparison includes order, so the manifests must also iterate in this byte order, where
    // '_' sorts before 'c'.
    EXPECT_EQ(names, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image",
                                               "core:menu", "core:path", "core:resources", "core:tray",
                                               "core:webview", "core:window"}));
}

}  // namespace
