#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/shell/core/bridge_rules.hpp"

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
        {"/", ""},                            // the empty name, refused by the check like any other
        {"", ""},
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


// The body reader against the library's own parser, kinds of numbers included.
TEST(BridgeRules, ReadJsonBodyIsTheLibrarysReading) {
    const std::vector<std::string> texts = {
        "{}", "[]", "null", "true", "false", "0", "-0", "1.5e3", "-12", "1E-2", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "1e-400",
        " \t\r\n{\"a\" : [1, {\"b\": \"c\"}] } ", "\"\\u00e9\\ud83d\\ude00\\u0000\\/\\b\\f\\n\\r\\t\\\"\"",
        "\"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\"", "{\"k\":1,\"k\":2}", "\xef\xbb\xbf[1]",
        std::string(20000, 'x').insert(0, "\"").append("\""),
    };
    for (const auto& text : texts) {
        const auto read = read_json_body(text, MAX_BODY_DEPTH);
        ASSERT_TRUE(read) << text;
        const auto library = nlohmann::json::parse(text);
        EXPECT_EQ(*read, library) << text;
        EXPECT_EQ(read->dump(), library.dump()) << text;
        if (read->is_number()) {
            EXPECT_EQ(read->type(), library.type()) << text;
        }
    }
    const std::vector<std::string> refused = {
        "", " ", "{", "[1,]", "{\"a\":1,}", "01", "1.", ".5", "-", "+1", "1e", "tru", "nul", "[1 2]", "{1:2}",
        "\"a", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\x01\"",
        "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "1 2", "[1]x",
        std::string("0\0", 2), "NaN", "'a'", "1e400",   // the library refuses a number too large for a double
    };
    for (const auto& text : refused) EXPECT_FALSE(read_json_body(text, MAX_BODY_DEPTH)) << text;
    // Nesting: up to the limit and no further, also for objects.
    EXPECT_TRUE(read_json_body(std::string(256, '[') + std::string(256, ']'), MAX_BODY_DEPTH));
    EXPECT_FALSE(read_json_body(std::string(257, '[') + std::string(257, ']'), MAX_BODY_DEPTH));
    std::string objects;
    for (int i = 0; i < 257; ++i) objects += "{\"a\":";
    objects += "1" + std::string(257, '}');
    EXPECT_FALSE(read_json_body(objects, MAX_BODY_DEPTH));
}

TEST(BridgeRules, ReadJsonBodyFindsEveryEndOfAPlainRun) {
    // Plain runs are scanned eight bytes at a time: whatever ends one (a quote, an escape, a
    // control character, a multi-byte sequence, an invalid byte) is seen at every offset.
    const std::string stoppers[] = {"\"", "\\n", "\x01", "\x1f", "\xc3\xa9", "\xe2\x80\xa8", "\x7f"};
    for (std::size_t at = 0; at < 20; ++at) {
        for (const std::string& stop : stoppers) {
            const std::string text = "\"" + std::string(at, 'a') + (stop == "\"" ? "\\\"" : stop) + "bcdefghijklmnop\"";
            const auto read = read_json_body(text, MAX_BODY_DEPTH);
            const auto library = nlohmann::json::parse(text, nullptr, false);
            if (library.is_discarded()) {
                EXPECT_FALSE(read) << at << " " << text;
            } else {
                ASSERT_TRUE(read) << at << " " << text;
                EXPECT_EQ(*read, library) << at << " " << text;
            }
        }
        // A string that ends exactly at `at`, and a stray byte at `at` of an otherwise plain run.
        const std::string ends = "[\"" + std::string(at, 'b') + "\",1]";
        EXPECT_EQ(read_json_body(ends, MAX_BODY_DEPTH), nlohmann::json::parse(ends)) << ends;
        std::string stray = "\"" + std::string(24, 'c') + "\"";
        stray[1 + at] = '\xff';
        EXPECT_FALSE(read_json_body(stray, MAX_BODY_DEPTH)) << at;
    }
}

TEST(BridgeRules, OriginOfAnAddress) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://app.lumor.example/app/corvanta?x#y", "https://app.lumor.example"},
        {"https://app.lumor.example", "https://app.lumor.example"},
        {"HTTPS://App.Lumor.Example/", "https://app.lumor.example"},
        {"https://app.lumor.example:443/", "https://app.lumor.example"},
        {"https://app.lumor.example:8443/", "https://app.lumor.example:8443"},
        {"http://app.lumor.example:80/", "http://app.lumor.example"},
        {"https://user:pw@app.lumor.example/", "https://app.lumor.example"},
        {"lumor://localhost/index.html", "lumor://localhost"},
        {"about:blank", ""},
        {"https:///x", ""},
        {"", ""},
    };
    for (const auto& [address, origin] : cases) EXPECT_EQ(origin_of_address(address), origin) << address;
}

TEST(BridgeRules, Utf8FromCodeUnits) {
    EXPECT_EQ(utf8_from_code_units(u""), "");
    EXPECT_EQ(utf8_from_code_units(u"a\u00e9\u2028\U0001F600z"), "a\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80z");
    EXPECT_EQ(utf8_from_code_units(std::u16string(5000, u'\u00e9')), [] {
        std::string s;
        for (int i = 0; i < 5000; ++i) s += "\xc3\xa9";
        return s;
    }());
    EXPECT_FALSE(utf8_from_code_units(u"a\xd800" u"b"));
    EXPECT_FALSE(utf8_from_code_units(u"\xdc00"));
    EXPECT_FALSE(utf8_from_code_units(u"\xd800"));
}

}  // namespace
}  // namespace lumor::shell
