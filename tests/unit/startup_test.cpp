// Program entry: UTF-8 arguments, the web-engine defaults and the start-address override.
#include "src/app/start_address.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lumor/config.hpp"
#include "platform/shell/gtk/engine_environment.hpp"
#include "platform/url/url.hpp"
#include "src/app/startup_thread.hpp"
#include "src/window/address.hpp"
#include "src/window/main_window.hpp"
#include "src/window/own_page.hpp"
#include "tests/unit/scoped_env.hpp"

namespace {

using lumor::app::configured_start_address;
using lumor::window::START_ADDRESS;

// The platform's host, whatever the build configured ("https://" taken off the origin).
const std::string HOST = std::string(lumor::config::PLATFORM_ORIGIN).substr(8);

// Letters a to z move to A to Z byte by byte and without the locale, so dots, digits, hyphens and
// the bytes of a multi-byte UTF-8 character stay as they are. The result is the same host in
// another spelling, which the URL parser lowers again.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

TEST(StartAddress, BuiltInIsTheOriginWithThePanelPathAndQuery) {
    // The sv value is spelled out here, so a change of the version in START_ADDRESS makes this
    // test fail until the literal follows it.
    EXPECT_EQ(START_ADDRESS, std::string(lumor::config::PLATFORM_ORIGIN) + "/app/corvanta?standalone=1&sv=1.0.0.2");
}

// One row is one whole argument list. The program's own name takes index 0, so the candidate
// address sits at index 1, and expected is the full text returned, not just its host.
struct OverrideCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

TEST(StartAddress, FirstArgumentOverride) {
    // The port and the path differ from the built-in address, so the row passes only if the
    // decision leaves both out. The "%20" and the fragment would show a rewrite of the text.
    const std::string other_path = "https://" + HOST + ":8443/app/other?x=1&y=%20#frag";
    const std::string capitals = "HTTPS://" + upper(HOST) + "/App/Corvanta?Q=1";
    const std::string spaced = "  https://" + HOST + "/x  ";
    const std::vector<OverrideCase> cases = {
        {"no argument", {"lumor-corvanta"}, START_ADDRESS},
        {"no argument, empty list", {}, START_ADDRESS},
        {"same host, other path, port, query, fragment: as written", {"p", other_path}, other_path},
        {"capital scheme and host: handed on with its capitals", {"p", capitals}, capitals},
        {"user information is not examined", {"p", "https://u:pw@" + HOST + "/"}, "https://u:pw@" + HOST + "/"},
        // What only parses after the parser's clean-up goes on as the parser wrote it.
        {"surrounding spaces", {"p", spaced}, "https://" + HOST + "/x"},
        {"a leading control character", {"p", "\x01https://" + HOST + "/x"}, "https://" + HOST + "/x"},
        {"a tab inside the scheme", {"p", "ht\ttps://" + HOST + "/x"}, "https://" + HOST + "/x"},
        {"line breaks inside the path", {"p", "https://" + HOST + "/a\r\nb"}, "https://" + HOST + "/ab"},
        {"a cleaned one loses its capitals", {"p", " " + capitals}, "https://" + HOST + "/App/Corvanta?Q=1"},
        {"a trailing DEL is not cleaned: as written", {"p", "https://" + HOST + "/x\x7f"},
         "https://" + HOST + "/x\x7f"},
        {"http on the same host", {"p", "http://" + HOST + "/app/corvanta"}, START_ADDRESS},
        {"wss on the same host", {"p", "wss://" + HOST + "/"}, START_ADDRESS},
        {"other host", {"p", "https://evil.example/app/corvanta"}, START_ADDRESS},
        {"sub-host of the platform host", {"p", "https://x." + HOST + "/"}, START_ADDRESS},
        {"host as a suffix", {"p", "https://x" + HOST + "/"}, START_ADDRESS},
        {"host trick with user information", {"p", "https://" + HOST + "@evil.example/"}, START_ADDRESS},
        {"relative path", {"p", "/app/corvanta"}, START_ADDRESS},
        {"option word", {"p", "--verbose"}, START_ADDRESS},
        {"empty argument", {"p", ""}, START_ADDRESS},
        {"unparsable https", {"p", "https://" + HOST + ":99999/"}, START_ADDRESS},
        {"valid address in the second position is not read", {"p", "--x", "https://" + HOST + "/y"}, START_ADDRESS},
        {"arguments after an accepted one are not read", {"p", "https://" + HOST + "/a", "https://evil.example/"},
         "https://" + HOST + "/a"},
    };
    for (const auto& c : cases) {
        // The case name goes into the failure message because the rows share one test, and EXPECT
        // lets the remaining rows run after a mismatch.
        EXPECT_EQ(configured_start_address(c.args), c.expected) << c.name;
    }
}

TEST(StartAddress, WhatLaterReadersSeeIsWhatWasChecked) {
    // The window's "http" test and the permission policy read the chosen text themselves.
    const std::vector<std::string> accepted = {
        "https://" + HOST + "/x", "  https://" + HOST + "/x", "\x01https://" + HOST + "/x",
        "ht\ttps://" + HOST + "/x", "\x1f\x20HTTPS://" + upper(HOST) + "/x\n", "h\nttps://" + HOST + ":443/x",
    };
    for (const auto& arg : accepted) {
        const std::string chosen = configured_start_address({"p", arg});
        // This has to stop the test: the fallback address also begins with "http" and names the
        // platform host, so the next checks would pass even though the argument had been refused.
        ASSERT_NE(chosen, START_ADDRESS) << testing::PrintToString(arg);
        EXPECT_TRUE(lumor::window::begins_with_http(chosen)) << testing::PrintToString(arg);
        // Comparing with a filled optional also requires that a host was found. The row with
        // ":443" still yields the bare host.
        EXPECT_EQ(lumor::window::host_of(chosen), std::optional<std::string>(HOST)) << testing::PrintToString(arg);
        auto parsed = lumor::url::parse(chosen);
        ASSERT_TRUE(parsed) << testing::PrintToString(arg);
        EXPECT_EQ(parsed->href(), lumor::url::parse(arg)->href()) << testing::PrintToString(arg);
    }
}

TEST(StartAddress, FullWidthHostLettersNormaliseToTheSameHost) {
    // IDNA maps full-width Latin letters to ASCII, so this names the platform host.
    const std::string first = HOST.substr(0, 1);
    ASSERT_TRUE(first[0] >= 'a' && first[0] <= 'z') << "the configured host must begin with a letter for this case";
    // Full-width "a" is U+FF41, in UTF-8 the bytes EF BD 81. Adding the letter's offset to the
    // last byte gives the others: "c" becomes 83 and "z" 9A, which stays below BF, so no carry
    // into the second byte is needed. The final 0 ends the string for the std::string constructor.
    const char fullwidth[4] = {'\xEF', '\xBD', static_cast<char>('\x81' + (first[0] - 'a')), 0};
    const std::string address = "https://" + std::string(fullwidth) + HOST.substr(1) + "/";
    // This spelling parses without clean-up, so the text comes back with its full-width letter and
    // not in the normalised form.
    EXPECT_EQ(configured_start_address({"p", address}), address);
}

TEST(WebEngineDefaults, SetOnlyWhenUnset) {
    struct Case {
        const char* name;
        // nullopt stands for a variable that is absent, an empty string for one that is present
        // without a value. The defaults treat the two differently.
        std::optional<std::string> dmabuf, compositing;
        std::string want_dmabuf, want_compositing;
    };
    const std::vector<Case> cases = {
        {"both unset", std::nullopt, std::nullopt, "1", "1"},
        {"empty value stays empty", std::string(""), std::nullopt, "", "1"},
        {"own values stay", std::string("0"), std::string("yes"), "0", "yes"},
    };
    for (const auto& c : cases) {
        // Both variables are put into the row's state before the call. The call writes to the
        // process environment, so values from the round before would otherwise count as already
        // set.
        lumor::test::ScopedEnv env({{"WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf},
                                    {"WEBKIT_DISABLE_COMPOSITING_MODE", c.compositing}});
        lumor::shell::set_engine_environment_defaults();
        const char* dmabuf = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
        const char* compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
        // getenv returns null for an unset variable, and comparing a null pointer with a
        // std::string is undefined, so these two checks must end the test before the comparisons.
        ASSERT_NE(dmabuf, nullptr) << c.name;
        ASSERT_NE(compositing, nullptr) << c.name;
        EXPECT_EQ(dmabuf, c.want_dmabuf) << c.name;
        EXPECT_EQ(compositing, c.want_compositing) << c.name;
    }
}

TEST(StartupThread, EightMebibyteStackJoinedAtOnce) {
    std::size_t stack_size = 0;
    bool other_thread = false;
    bool ran = false;
    // Taken before the call, since pthread_self inside the body names the thread that runs the
    // body.
    const pthread_t caller = pthread_self();
    const int rc = lumor::app::run_on_startup_thread([&] {
        pthread_attr_t attr;
        // A failed ASSERT inside the lambda leaves just the lambda. ran then stays false, and the
        // check after the call reports it.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack_size);
        pthread_attr_destroy(&attr);
        other_thread = !pthread_equal(pthread_self(), caller);
        ran = true;
    });
    // Joined: everything the body wrote is there when the call returns.
    ASSERT_EQ(rc, 0);
    // These are plain variables written through references by another thread. Reading them here
    // without a lock is sound because the join orders those writes before the return.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(stack_size, 8u * 1024 * 1024);
    EXPECT_EQ(lumor::app::STARTUP_STACK_SIZE, 8'388'608u);
}

TEST(StartupThread, CreationFailureIsAnErrorNumberAndTheBodyDoesNotRun) {
    bool ran = false;
    // A stack below the system minimum cannot be set.
    const int rc = lumor::app::run_on_startup_thread([&] { ran = true; }, 1);
    // The pthread functions return their error number and do not set errno, so the result is
    // compared with EINVAL directly.
    EXPECT_EQ(rc, EINVAL);
    EXPECT_FALSE(ran);
}

}  // namespace
