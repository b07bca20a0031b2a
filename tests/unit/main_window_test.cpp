// The main window's address and its permission policy. Its size, state and title are seen on the
// X display by the main-window and road stories.
#include "src/window/main_window.hpp"
#include "src/window/address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using lumor::window::begins_with_http;
using lumor::window::permission_allowed;
using Kind = lumor::shell::PermissionKind;

// With no address the url stays empty, and local_path names the page to show instead.
TEST(MainWindow, EmptyAddressOpensTheLocalPage) {
    const auto config = lumor::window::main_window_config("Corvanta", "", "script");
    EXPECT_TRUE(config.url.empty());
    EXPECT_EQ(config.local_path, "index.html");
}

// Only the first four characters are compared, without regard to case. "hTtP" alone is therefore
// enough, whereas a leading space fails. Passing does not mean that the address has a host:
// host_of("httpx") below finds none.
TEST(MainWindow, BeginsWithHttp) {
    struct Case {
        std::string address;
        bool http;
    };
    const std::vector<Case> cases = {
        {"https://a/", true}, {"http://a/", true}, {"HTTPS://a/", true}, {"hTtP", true},
        {"htt", false}, {"", false}, {"index.html", false}, {" https://a/", false}, {"file:///x", false},
        {"lumor://localhost/index.html", false},
    };
    for (const auto& c : cases) EXPECT_EQ(begins_with_http(c.address), c.http) << c.address;
}

// Two conditions must hold: the kind is geolocation or user media, and the host of the current
// address equals the start host. Anything that leaves either host unknown refuses the permission.
TEST(PermissionPolicy, OnlyGeolocationAndUserMediaOnTheStartHost) {
    using S = std::optional<std::string>;
    // A bare host in lower case, the form host_of returns, while current holds a whole address
    // that still has to be parsed.
    const S start = "app.lumor.example";
    struct Case {
        const char* name;
        Kind kind;
        S current, start_host;
        bool allowed;
    };
    // The sub-host and parent-domain rows require the hosts to be equal; a comparison of endings
    // would let "x.app.lumor.example" through.
    const std::vector<Case> cases = {
        {"geolocation on the start host", Kind::Geolocation, "https://app.lumor.example/app/corvanta", start, true},
        {"user media on the start host", Kind::UserMedia, "https://app.lumor.example/other", start, true},
        {"other scheme and port: only hosts count", Kind::Geolocation, "http://app.lumor.example:8080/x", start, true},
        {"host in capitals is normalised", Kind::UserMedia, "https://APP.Lumor.Example/", start, true},
        {"notification on the start host", Kind::Notification, "https://app.lumor.example/", start, false},
        {"other kind on the start host", Kind::Other, "https://app.lumor.example/", start, false},
        {"geolocation after moving to another host", Kind::Geolocation, "https://other.example/", start, false},
        {"user media on a sub-host", Kind::UserMedia, "https://x.app.lumor.example/", start, false},
        {"user media on the parent domain", Kind::UserMedia, "https://lumor.example/", start, false},
        {"no current address", Kind::Geolocation, std::nullopt, start, false},
        {"current address does not parse", Kind::Geolocation, "not a url", start, false},
        {"current address has no host", Kind::Geolocation, "about:blank", start, false},
        {"no start host", Kind::Geolocation, "https://app.lumor.example/", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(permission_allowed(c.kind, c.current, c.start_host), c.allowed) << c.name;
    }
}

// The host comes back in lower case and without its port, and an IPv6 address keeps its brackets.
// An address without a host gives std::nullopt rather than an empty string.
TEST(PermissionPolicy, HostOfStartAddress) {
    EXPECT_EQ(lumor::window::host_of("HTTPS://APP.LUMOR.EXAMPLE:8443/x"), "app.lumor.example");
    EXPECT_EQ(lumor::window::host_of("https://[::1]/"), "[::1]");
    EXPECT_EQ(lumor::window::host_of("http://"), std::nullopt);
    EXPECT_EQ(lumor::window::host_of("httpx"), std::nullopt);
}

}  // namespace
