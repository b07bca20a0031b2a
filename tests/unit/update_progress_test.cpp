/*
 * Pins down how received and total byte counts become a whole percentage, and the exact JSON text
 * that carries the three numbers.
 */
#include <gtest/gtest.h>

#include "src/update/download.hpp"

namespace lumor::update {
namespace {

TEST(UpdateProgress, PercentRoundsHalvesAwayAndCapsAt100) {
    // A total of 0 gives -1, for unknown. 1 of 8 is 12.5 and becomes 13; 101 of 200 is 50.5 and
    // becomes 51, where rounding to even would give 50. UINT64_MAX would overflow if multiplied by
    // 100 in 64 bits.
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

}  // namespace
}  // namespace lumor::update
