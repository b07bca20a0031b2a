// The embedded page scripts are the two source files, joined by one empty line, domain written in.
#include "src/window/page_scripts.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "lumor/config.hpp"

namespace {

// A file that cannot be opened gives an empty string, which the ASSERT_FALSE checks in the test
// turn into a failure.
std::string read_source(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // Without its trailing line ends, "x;\r\n\n" is "x;", so the "\n\n" put between the two
    // scripts makes exactly one empty line.
    return s;
}

TEST(PageScripts, BridgeEmptyLineGuardWithTheDomainWrittenIn) {
    std::string bridge = read_source(LUMOR_BRIDGE_JS);
    std::string guard = read_source(LUMOR_GUARD_JS);
    ASSERT_FALSE(bridge.empty());
    ASSERT_FALSE(guard.empty());
    const std::string placeholder = "@LUMOR_PLATFORM_DOMAIN@";
    auto at = bridge.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    // Only the first occurrence is replaced. A second one would stay in the expected text, and the
    // search for the placeholder below would then fail.
    bridge.replace(at, placeholder.size(), lumor::config::PLATFORM_DOMAIN);

    EXPECT_EQ(std::string(lumor::window::PAGE_SCRIPTS), bridge + "\n\n" + guard);
    EXPECT_EQ(lumor::window::PAGE_SCRIPTS.find(placeholder), std::string_view::npos);
    EXPECT_NE(lumor::window::PAGE_SCRIPTS.find(std::string("\"") + lumor::config::PLATFORM_DOMAIN + "\""),
              std::string_view::npos);
    ASSERT_FALSE(lumor::window::PAGE_SCRIPTS.empty());
    EXPECT_NE(lumor::window::PAGE_SCRIPTS.back(), '\n');
}

}  // namespace
