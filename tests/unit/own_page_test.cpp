// The own-page rule on plain values: which window label and address, and which calling frame.
#include <gtest/gtest.h>

#include <string>

#include "lumor/config.hpp"
#include "src/window/own_page.hpp"

namespace lumor::window {
namespace {

const std::string HOST = std::string(config::PLATFORM_ORIGIN).substr(std::string("https://").size());

TEST(OwnPage, WindowLabelAndAddress) {
    struct Case {
        std::string label, address;
        bool own;
    };
    // Two conditions must both hold. The label must be exactly "main": the last four rows keep an
    // accepted address, so only the label can turn the answer to false. The address must be https
    // on the whole host name; scheme case, port, user info and path do not matter, while a
    // trailing dot or an extra suffix makes it another host.
    const Case cases[] = {
        {"main", "https://" + HOST + "/", true},
        {"main", "https://" + HOST + ":8443/any/path?q=1#frag", true},
        {"main", "HTTPS://" + HOST + "/x", true},
        {"main", "https://user:pw@" + HOST + "/", true},
        {"main", "https://" + HOST + "./", false},
        {"main", "http://" + HOST + "/", false},
        {"main", "wss://" + HOST + "/", false},
        {"main", "https://sub." + HOST + "/", false},
        {"main", "https://" + std::string(config::PLATFORM_DOMAIN) + "/", false},
        {"main", "https://" + HOST + ".evil.test/", false},
        {"main", "https://other.example/", false},
        {"main", "lumor://local/index.html", false},
        {"main", "about:blank", false},
        {"main", "", false},
        {"lumor-tolvane-1", "https://" + HOST + "/", false},
        {"private-x", "https://" + HOST + "/", false},
        {"Main", "https://" + HOST + "/", false},
        {"main ", "https://" + HOST + "/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_own_page_address(c.label, c.address), c.own) << c.label << " " << c.address;
}

TEST(OwnPage, CallingFrameOrigin) {
    struct Case {
        std::string origin;
        bool own;
    };
    // "null" is what a browser sends for an opaque origin, such as a sandboxed frame.
    // SECOND_ORIGIN is refused too.
    const Case cases[] = {
        {"https://" + HOST, true},
        {"https://" + HOST + ":8443", true},
        {"https://sub." + HOST, false},
        {config::SECOND_ORIGIN, false},
        {"https://x." + std::string(config::PLATFORM_DOMAIN), false},
        {"http://" + HOST, false},
        {"null", false},
        {"local", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_own_page_frame(c.origin), c.own) << c.origin;
}

}  // namespace
}  // namespace lumor::window
