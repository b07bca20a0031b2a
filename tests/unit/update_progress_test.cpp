#include <gtest/gtest.h>

#include "src/main/update_page_path.hpp"
#include "src/main/update_progress.hpp"

namespace lumor::app {
namespace {

TEST(UpdateProgress, PercentRoundsHalvesAwayAndCapsAt100) {
    const struct {
        std::uint64_t received, total;
        std::int32_t percent;
    } cases[] = {
        {0, 0, -1},       {5, 0, -1},     {1, 3, 33},      {2, 3, 67},      {199, 200, 100},
        {1, 200, 1},      {1, 400, 0},    {300, 200, 100}, {0, 200, 0},     {200, 200, 100},
        {1, 8, 13},       {101, 200, 51}, {UINT64_MAX, 1, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
}

TEST(UpdateProgress, PayloadIsCompactInItsOrder) {
    EXPECT_EQ(to_json(make_update_progress(1, 3)).dump(), R"({"received":1,"total":3,"percent":33})");
    EXPECT_EQ(to_json(make_update_progress(7, 0)).dump(), R"({"received":7,"total":0,"percent":-1})");
    EXPECT_EQ(to_json(make_update_progress(UINT64_MAX, UINT64_MAX)).dump(),
              R"({"received":18446744073709551615,"total":18446744073709551615,"percent":100})");
}

TEST(UpdatePagePath, InvalidUtf8BecomesOneReplacementPerSequence) {
    const std::string R = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"/tmp/lumor-update/x.deb", "/tmp/lumor-update/x.deb"},
        {"/t/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "/t/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + R + "b"},
        {"a\xC3", "a" + R},                                    // cut short at the end
        {"\xE2\x82" "x", R + "x"},                              // one for the well-formed start
        {"\xF0\x9F\x98", R},
        {"\xC0\xAF", R + R},                                   // overlong: each byte alone
        {"\xED\xA0\x80", R + R + R},                            // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},                    // beyond U+10FFFF
        {"\xE0\x80\x80", R + R + R},
        {"\x80\x80", R + R},
        {"\xC3\xC3\xA9", R + "\xC3\xA9"},                       // the breaking byte starts over
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lumor::app
