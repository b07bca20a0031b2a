/*
 * Checks the exact bytes of a JSON request body, the bytes a header value may hold, and a client
 * that cannot send. The first two tests walk a table row by row. The last one also makes sure that
 * the error text does not repeat the bearer value given in the request.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/http_client.hpp"

namespace lumor::http {
namespace {

TEST(HttpRequest, JsonBodyIsCompactWithKeysInByteOrder) {
    struct Case {
        nlohmann::json body;
        std::string text;
    };
    // Keys are ordered by byte value, not alphabetically: "B" (0x42), "_" (0x5F), "a" (0x61), "b"
    // (0x62), then the two-byte letter that starts with 0xC3.
    const Case cases[] = {
        {{{"refreshToken", "r"}, {"everywhere", true}}, R"({"everywhere":true,"refreshToken":"r"})"},
        {{{"b", 1}, {"a", 2}, {"B", 3}, {"\xC3\xA9", 4}, {"_", 5}}, "{\"B\":3,\"_\":5,\"a\":2,\"b\":1,\"\xC3\xA9\":4}"},
        {{{"panel", "dovi-desktop"}}, R"({"panel":"dovi-desktop"})"},
        {{{"ticket", "q\"\\/\n\x01"}}, R"({"ticket":"q\"\\/\n\u0001"})"},
        {{{"o", {{"z", 1}, {"y", nullptr}}}}, R"({"o":{"y":null,"z":1}})"},
        {nlohmann::json::object(), "{}"},
    };
    for (const auto& c : cases) {
        const auto request = json_request("POST", "https://h/p", c.body);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->body, c.text);
        EXPECT_EQ(request->method, "POST");
        EXPECT_EQ(request->url, "https://h/p");
        ASSERT_EQ(request->headers.size(), 1u);
        EXPECT_EQ(request->headers[0].name, "Content-Type");
        EXPECT_EQ(request->headers[0].value, "application/json");
    }
    // Text that is not UTF-8 cannot be written as JSON.
    EXPECT_FALSE(json_request("POST", "https://h/p", {{"ticket", "\xFF"}}));
}

TEST(HttpRequest, SendableHeaderValues) {
    struct Case {
        std::string value;
        bool ok;
    };
    // Tab and bytes above 0x7F pass, while the other control bytes listed, 0x7F included, are
    // refused. The NUL row gives its length, since a plain literal would end at "a".
    const Case cases[] = {
        {"", true},
        {"Bearer abc.DEF-_~+/=", true},
        {"a\tb", true},
        {"caf\xC3\xA9", true},
        {"a\nb", false},
        {"a\rb", false},
        {std::string("a\0b", 3), false},
        {"a\x7f", false},
        {"a\x1f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_sendable_header_value(c.value), c.ok) << c.value;
}

TEST(HttpRequest, UnusableClientFailsWithoutSending) {
    auto client = Client::unusable("");
    Request request{"POST", "https://127.0.0.1:9/x", {{"Authorization", "Bearer hidden", true}}, "{}"};
    auto sent = client.send(request);
    // Asserted, so that error() is read only after a send that did fail.
    ASSERT_FALSE(sent);
    EXPECT_FALSE(sent.error().empty());
    EXPECT_EQ(sent.error().find("hidden"), std::string::npos);
}

}  // namespace
}  // namespace lumor::http
