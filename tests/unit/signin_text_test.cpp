/*
 * Checks the sign-in helpers against tables of inputs and exact expected results: the directory
 * name and its base, the signed-out time, and the hand-off address. Most tests are pure text or
 * number checks. The directory test also changes process-wide environment variables, so it puts
 * them back after each row. The hand-off tests build on each other: a path is cut from an address,
 * then percent-encoded into the final URL.
 */
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "lumor/config.hpp"
#include "shared-signin/src/signed_out_marker.hpp"
#include "shared-signin/src/signin_dir.hpp"
#include "shared-signin/src/url/handoff.hpp"

namespace lumor::signin {
namespace {

// The name ends in the low 32 bits of the 64-bit hash, as eight hex digits. An empty home hashes
// to the FNV offset basis cbf29ce484222325, which leaves 84222325.
TEST(SignInDir, NameIsLowHalfOfFnv1a64) {
    struct Case {
        std::string home;
        std::string name;
    };
    const Case cases[] = {
        {"/root", "lumor-signin-d5b83f0a"},
        {"/home/user", "lumor-signin-09ba673d"},
        {"", "lumor-signin-84222325"},
    };
    for (const auto& c : cases) EXPECT_EQ(signin_dir_name(c.home), c.name) << c.home;
}

// Sets or unsets the variables for one case and puts the old values back afterwards.
class Env {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first call for a name records the old value; a second call would otherwise save
        // the test's own value as the one to restore.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Env() {
        // Each name is already in the map here, so set() inserts nothing while the loop walks it.
        for (const auto& [name, value] : saved_) set(name.c_str(), value);
    }

private:
    // An empty optional means the variable did not exist, so restoring unsets it instead of
    // leaving it empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(SignInDir, BaseFollowsTheEnvironment) {
    using V = std::optional<std::string>;
    const V unset;
    struct Case {
        V own, runtime, tmpdir, home;
        std::string dir;
    };
    const std::string root_name = "lumor-signin-d5b83f0a";
    const std::string empty_name = "lumor-signin-84222325";
    // The first variable wins and is used unchanged, even when relative. Empty counts as unset for
    // it and for the runtime directory, but not for TMPDIR: an empty TMPDIR gives the bare name,
    // and only an unset one gives /tmp. A home that is missing or not valid UTF-8 hashes like an
    // empty one.
    const Case cases[] = {
        {"/x/own", "/run/user/0", "/t", "/root", "/x/own"},
        {"rel/own/", "/run/user/0", "/t", "/root", "rel/own/"},
        {"", "/run/user/0", "/t", "/root", "/run/user/0/" + root_name},
        {unset, "/run/user/0", "/t", "/root", "/run/user/0/" + root_name},
        {unset, "", "/t", "/root", "/t/" + root_name},
        {unset, unset, "/t", "/root", "/t/" + root_name},
        {unset, unset, unset, "/root", "/tmp/" + root_name},
        {unset, unset, "", "/root", root_name},
        {unset, "", unset, unset, "/tmp/" + empty_name},
        {unset, unset, unset, "\xFF/bad", "/tmp/" + empty_name},
        {unset, unset, unset, "", "/tmp/" + empty_name},
    };
    for (const auto& c : cases) {
        Env env;
        env.set("LUMOR_SIGNIN_DIR", c.own);
        env.set("XDG_RUNTIME_DIR", c.runtime);
        env.set("TMPDIR", c.tmpdir);
        env.set("HOME", c.home);
        // Comparing native text is stricter than comparing paths, which treats repeated slashes as
        // one.
        EXPECT_EQ(signin_dir().native(), c.dir);
    }
}

TEST(SignedOutMarker, Texts) {
    struct Case {
        std::string text;
        std::int64_t value;
    };
    // Outer white space is dropped, and the rest must be one whole decimal number. Anything else,
    // including a number one past either 64-bit limit, gives 0 rather than a clamped value or a
    // leading part.
    const Case cases[] = {
        {"42\n", 42},
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {" 7 ", 7},
        {"\t\r\n 7\n\n", 7},
        {"\xC2\xA0" "7\xE3\x80\x80", 7},  // Unicode white space
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"99999999999999999999", 0},
        {"1e3", 0},
        {"7a", 0},
        {"7 7", 0},
        {"+", 0},
        {"-", 0},
        {"+-7", 0},
        {"++7", 0},
        {"", 0},
        {"\n", 0},
        {"1.5", 0},
        {"0x10", 0},
        {"\xD9\xA3", 0},  // an Arabic-Indic digit is not an ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(parse_signed_out_at(c.text), c.value) << c.text;
}

TEST(SignedOutMarker, NextValueOnlyGrows) {
    constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t old, now, next;
    };
    // The result is the larger of now and old + 1, so a clock that went back still moves the value
    // on: 5000 at time 1000 gives 5001. At the maximum it stays put, since adding one would
    // overflow.
    const Case cases[] = {
        {0, 1000, 1000},
        {999, 1000, 1000},
        {1000, 1000, 1001},
        {5000, 1000, 5001},
        {-5, -10, -4},
        {std::numeric_limits<std::int64_t>::min(), 0, 0},
        {MAX - 1, 0, MAX},
        {MAX, 0, MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(next_signed_out_at(c.old, c.now), c.next) << c.old << " " << c.now;
}

TEST(HandOff, PctEncode) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Encoding goes byte by byte with upper-case hex, so a two-byte character becomes two escapes.
    // The explicit length of 3 keeps the leading NUL in the string.
    const Case cases[] = {
        {"", ""},
        {"/app/corvanta?standalone=1&sv=1.0.0.2", "%2Fapp%2Fcorvanta%3Fstandalone%3D1%26sv%3D1.0.0.2"},
        {"-._~", "-._~"},
        {"AZaz09", "AZaz09"},
        {" ", "%20"},
        {"/", "%2F"},
        {"+", "%2B"},
        {"%", "%25"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
        {"a#b", "a%23b"},
    };
    for (const auto& c : cases) EXPECT_EQ(pct_encode(c.text), c.encoded) << c.text;
}

TEST(HandOff, AddressNextPath) {
    const std::string origin = config::PLATFORM_ORIGIN;
    struct Case {
        std::string address;
        std::string path;
    };
    const Case cases[] = {
        {origin + "/app/corvanta?standalone=1&sv=1.0.0.2", "/app/corvanta?standalone=1&sv=1.0.0.2"},
        {"https://h", "/"},
        {"https://h?q=1#f", "/?q=1#f"},
        {"https://h#f/x", "/#f/x"},
        {"https://user:pw@h:8443/p/q?x#y", "/p/q?x#y"},
        {"", "/"},
        {"plain", "/"},
        {"?x", "/?x"},
        {"#y", "/#y"},
        {"a/b", "/b"},
        {"//a//b", "/a//b"},
        {"///", "/"},
        {"x://y://z/w", "/z/w"},
        {"https://h//p", "/p"},
        {" https://h/p\n", "/p"},
        {"\xE3\x80\x80https://h/p\xC2\xA0", "/p"},
        {"https://h/%41 b", "/%41 b"},
        {"://", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(address_next_path(c.address), c.path) << c.address;
}

TEST(HandOff, Url) {
    const std::string origin = config::PLATFORM_ORIGIN;
    const std::string next = address_next_path(origin + "/app/corvanta?standalone=1&sv=1.0.0.2");
    // The ampersand inside the next path becomes %26, so "sv" stays part of that value instead of
    // turning into a parameter of its own.
    EXPECT_EQ(handoff_url("tk+/=&?", next), origin + "/api/sso/session?ticket=tk%2B%2F%3D%26%3F"
                                                      "&next=%2Fapp%2Fcorvanta%3Fstandalone%3D1%26sv%3D1.0.0.2");
    EXPECT_EQ(handoff_url("", ""), origin + "/api/sso/session?ticket=&next=");
    // The next path is taken as given.
    EXPECT_EQ(handoff_url("t", "x"), origin + "/api/sso/session?ticket=t&next=x");
}

}  // namespace
}  // namespace lumor::signin
