#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/shell/bridge_rules.hpp"

namespace lumor::shell {
namespace {

TEST(BridgeRules, ClassifiesRequestsByHostMethodAndOrigin) {
    struct Case {
        std::string_view host, method;
        std::optional<std::string_view> origin;
        RequestKind kind;
    };
    const Case cases[] = {
        {"ipc", "POST", "https://app.lumor.example", RequestKind::Call},
        {"ipc", "POST", "null", RequestKind::Call},                      // sandboxed frame: checked, not waved through
        {"ipc", "POST", "lumor://localhost", RequestKind::Call},
        {"ipc", "POST", std::nullopt, RequestKind::RefusedNoOrigin},      // no-cors fetch, form without origin
        {"ipc", "POST", "", RequestKind::RefusedNoOrigin},
        {"ipc", "GET", "https://app.lumor.example", RequestKind::RefusedMethod},
        {"ipc", "GET", std::nullopt, RequestKind::RefusedMethod},         // <img>, navigation
        {"ipc", "PUT", "https://app.lumor.example", RequestKind::RefusedMethod},
        {"ipc", "post", "https://app.lumor.example", RequestKind::RefusedMethod},
        {"ipc", "", "https://app.lumor.example", RequestKind::RefusedMethod},
        {"localhost", "GET", std::nullopt, RequestKind::LocalContent},
        {"localhost", "POST", "lumor://localhost", RequestKind::RefusedMethod},
        {"other", "POST", "https://app.lumor.example", RequestKind::UnknownHost},
        {"", "GET", std::nullopt, RequestKind::UnknownHost},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_request({c.host, c.method, c.origin}), c.kind) << c.host << " " << c.method;
    }
}

TEST(BridgeRules, SchemeHost) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"lumor://ipc/tts_available", "ipc"},
        {"lumor://localhost/index.html", "localhost"},
        {"lumor://localhost", "localhost"},
        {"lumor://ipc?x=1", "ipc"},
        {"lumor://ipc#f", "ipc"},
        {"https://ipc/x", ""},
        {"lumorx://ipc/x", ""},
        {"", ""},
    };
    for (const auto& [uri, host] : cases) EXPECT_EQ(scheme_host(uri), host) << uri;
}

TEST(BridgeRules, CommandNameIsThePercentDecodedPath) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"/tts_available", "tts_available"},
        {"/plugin%3Aevent%7Clisten", "plugin:event|listen"},
        {"/plugin:event|listen", "plugin:event|listen"},
        {"/a%2541", "a%41"},                  // decoded once only
        {"/a%2Fb", "a/b"},
        {"/a%2fb", "a/b"},
        {"/%E2%9C%93", "\xE2\x9C\x93"},
        {"/%00x", std::string("\0x", 2)},     // bytes as sent; the check then refuses them
        {"/", std::nullopt},
        {"", std::nullopt},
        {"/a%", std::nullopt},
        {"/a%4", std::nullopt},
        {"/a%zz", std::nullopt},
        {"/a%4g", std::nullopt},
    };
    for (const auto& [path, command] : cases) EXPECT_EQ(command_from_path(path), command) << path;
}

TEST(BridgeRules, CallIds) {
    EXPECT_TRUE(valid_call_id("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(valid_call_id("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(valid_call_id("0123456789abcdef0123456789abcde"));
    EXPECT_FALSE(valid_call_id("0123456789abcdef0123456789abcdef0"));
    EXPECT_FALSE(valid_call_id("0123456789abcdef0123456789abcdeg"));
    EXPECT_FALSE(valid_call_id(""));
}

TEST(BridgeRules, JsonNestingDepth) {
    const std::string deep_ok = std::string(256, '[') + std::string(256, ']');
    const std::string too_deep = std::string(257, '[') + std::string(257, ']');
    const std::pair<std::string, bool> cases[] = {
        {"{}", true},
        {"1", true},
        {deep_ok, true},
        {too_deep, false},
        {"[" + std::string(300, '{'), false},                        // unclosed still counts
        {"\"" + std::string(1000, '[') + "\"", true},               // brackets inside a string
        {"[\"\\\"" + std::string(1000, '{') + "\"]", true},         // after an escaped quote
        {"[\"\\\\\"" + std::string(300, '[') + "]", false},        // an escaped backslash ends nothing
        {std::string(300, ']'), true},
    };
    for (const auto& [text, within] : cases) EXPECT_EQ(json_nesting_within(text, MAX_BODY_DEPTH), within) << text.substr(0, 12);
}

TEST(BridgeRules, AnswerTexts) {
    EXPECT_EQ(not_allowed_text("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
    EXPECT_EQ(not_found_text("dovi_devtools"), "Command dovi_devtools not found");
    EXPECT_EQ(json_string("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
    EXPECT_EQ(json_string("x\xFFy"), "\"x\xEF\xBF\xBDy\"");   // never throws on bytes that are not UTF-8
}

}  // namespace
}  // namespace lumor::shell

namespace lumor::shell {
namespace {

TEST(BridgeRules, BytesFromCodeUnits) {
    using Bytes = std::vector<std::uint8_t>;
    const auto decode = [](std::u16string_view text) { return bytes_from_code_units(text.data(), text.size()); };
    EXPECT_EQ(decode(u""), Bytes{});
    EXPECT_EQ(decode(std::u16string_view(u"a\0b", 3)), (Bytes{'a', 0, 'b'}));
    EXPECT_EQ(decode(u"\u20ac\u00ff\u007f\u0081\u0178\u00a0"), (Bytes{0x80, 0xFF, 0x7F, 0x81, 0x9F, 0xA0}));
    EXPECT_FALSE(decode(u"\u0100"));          // no byte
    EXPECT_FALSE(decode(u"\u0080"));          // 0x80 decodes to U+20AC, never to itself
    EXPECT_FALSE(decode(u"ab\uf7ff"));
    EXPECT_FALSE(decode(u"\xd800"));          // a lone surrogate
}

// Every byte value, decoded the way the page's windows-1252 decoder does, comes back as itself.
TEST(BridgeRules, BytesRoundTripEveryValue) {
    // The index's code points for 0x80 to 0x9F; the rest of the bytes are their own code point.
    const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::u16string text;
    std::vector<std::uint8_t> bytes;
    for (int b = 0; b < 256; ++b) {
        text.push_back(b >= 0x80 && b <= 0x9F ? high[b - 0x80] : static_cast<char16_t>(b));
        bytes.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(bytes_from_code_units(text.data(), text.size()), bytes);
}


TEST(BridgeRules, BytesFromBase64) {
    using Bytes = std::vector<std::uint8_t>;
    const std::vector<std::pair<std::string, std::optional<Bytes>>> cases = {
        {"", Bytes{}},
        {"AA==", Bytes{0}},
        {"AP8=", (Bytes{0, 0xFF})},
        {"AP/+", (Bytes{0x00, 0xFF, 0xFE})},
        {"+/+/", (Bytes{0xFB, 0xFF, 0xBF})},
        {"aGVsbG8=", (Bytes{'h', 'e', 'l', 'l', 'o'})},
        {"AB==", std::nullopt},        // bits left over: every byte string has one text only
        {"AP9=", std::nullopt},
        {"AA", std::nullopt},          // padding left out
        {"AA=", std::nullopt},
        {"A===", std::nullopt},
        {"====", std::nullopt},
        {"AA==AA==", std::nullopt},    // padding inside
        {"AP8=\n", std::nullopt},      // white space
        {"AP-_", std::nullopt},        // the URL alphabet
        {std::string("AA\0=", 4), std::nullopt},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(bytes_from_base64(text), bytes) << text;
        const std::u16string units(text.begin(), text.end());
        EXPECT_EQ(bytes_from_base64(std::u16string_view(units)), bytes) << text;
    }
    // A unit above 0xFF is no letter, also when its low byte would be one.
    EXPECT_FALSE(bytes_from_base64(std::u16string_view(u"\u0141AAA")));
}

}  // namespace
}  // namespace lumor::shell
