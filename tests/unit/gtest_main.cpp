// The unit tests' main: GoogleTest as usual, except that a skipped test fails the program with its
// reason, so a test that cannot run never passes unseen. The program ends at the skip: the skip
// banner would otherwise make ctest report the test as not run rather than failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SkipIsFailure : public testing::EmptyTestEventListener {
    // Kept from the start: asking the running test's name while a result is reported would wait on
    // the lock the reporter holds.
    void OnTestStart(const testing::TestInfo& info) override { test = &info; }
    void OnTestEnd(const testing::TestInfo&) override { test = nullptr; }

    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.type() != testing::TestPartResult::kSkip) return;
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%d: %s.%s was skipped, which a unit test may not be: %s\n",
                     result.file_name() ? result.file_name() : "(unknown)", result.line_number(),
                     test ? test->test_suite_name() : "?", test ? test->name() : "?", result.message());
        std::fflush(stderr);
        std::_Exit(1);
    }

    const testing::TestInfo* test = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SkipIsFailure);
    return RUN_ALL_TESTS();
}
