#include <fcntl.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <string>

#include "platform/base/fatal.hpp"
#include "platform/base/own_executable.hpp"
#include "platform/base/unique_fd.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/white_space.hpp"

namespace lumor::base {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string repaired;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ChecksAndRepairs) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(repair_utf8(c.bytes), c.repaired);
    EXPECT_TRUE(is_valid_utf8(repair_utf8(c.bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Test,
    ::testing::Values(
        Utf8Case{"empty", "", true, ""},
        Utf8Case{"ascii_with_nul", std::string("a\0b", 3), true, std::string("a\0b", 3)},
        Utf8Case{"two_three_four_bytes", "\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"largest_code_point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        Utf8Case{"overlong_two", "\xC0\x80", false, FFFD + FFFD},
        Utf8Case{"overlong_three", "\xE0\x80\x80", false, FFFD + FFFD + FFFD},
        Utf8Case{"surrogate", "\xED\xA0\x80", false, FFFD + FFFD + FFFD},
        Utf8Case{"past_10ffff", "\xF4\x90\x80\x80", false, FFFD + FFFD + FFFD + FFFD},
        Utf8Case{"cut_short_at_end", "a\xE2\x82", false, "a" + FFFD},
        Utf8Case{"lone_continuation", "\x80", false, FFFD},
        Utf8Case{"never_a_byte", "\xFF\xFE", false, FFFD + FFFD},
        // Each maximal subpart is one U+FFFD; the byte that broke a sequence starts over.
        Utf8Case{"maximal_subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
                 "a" + FFFD + FFFD + FFFD + "b" + FFFD + "c" + FFFD + FFFD + "d"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every length of a sequence, at both of its ends, reads back as the code point it was written from.
TEST(Utf8Write, ReadsBackAtEveryLengthBoundary) {
    for (const char32_t cp : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFD', U'\uFFFF', U'\U00010000',
                              U'\U0010FFFF'}) {
        std::string out = "x";
        append_utf8(out, cp);
        const Utf8Step step = read_utf8(std::string_view(out).substr(1));
        EXPECT_TRUE(step.valid()) << static_cast<unsigned>(cp);
        EXPECT_EQ(step.code_point, cp);
        EXPECT_EQ(step.length, out.size() - 1);
    }
    std::string euro;
    append_utf8(euro, U'\u20AC');
    EXPECT_EQ(euro, "\xE2\x82\xAC");
}

TEST(Utf8Read, GivesCodePointAndLength) {
    EXPECT_EQ(read_utf8("\xE2\x82\xAC!").code_point, U'\u20AC');
    EXPECT_EQ(read_utf8("\xE2\x82\xAC!").length, 3u);
    EXPECT_FALSE(read_utf8("\xE2\x82!").valid());
    EXPECT_EQ(read_utf8("\xE2\x82!").length, 2u);
}

struct SpaceCase {
    const char* name;
    std::string text;
    std::string trimmed;
    bool blank;
};

class WhiteSpaceTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(WhiteSpaceTest, TrimsAndTellsBlank) {
    const SpaceCase& c = GetParam();
    EXPECT_EQ(std::string(trim_white_space(c.text)), c.trimmed);
    EXPECT_EQ(is_blank(c.text), c.blank);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhiteSpaceTest,
    ::testing::Values(
        SpaceCase{"empty", "", "", true},
        SpaceCase{"ascii_spaces", " \t\r\n\v\f", "", true},
        SpaceCase{"inner_kept", "  a b  ", "a b", false},
        SpaceCase{"ideographic_and_nbsp", "\xE3\x80\x80x\xC2\xA0", "x", false},
        SpaceCase{"next_line_at_end", "a\xC2\x85", "a", false},
        SpaceCase{"line_separator_only", "\xE2\x80\xA8\xE2\x80\xA9", "", true},
        SpaceCase{"zero_width_space_is_not_white", "\xE2\x80\x8B", "\xE2\x80\x8B", false},
        SpaceCase{"ill_formed_kept", " \xC2", "\xC2", false},
        SpaceCase{"lone_continuation_kept", "\x85 ", "\x85", false},
        SpaceCase{"nul_is_not_white", std::string(" \0 ", 3), std::string("\0", 1), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhiteSpace, MatchesTheUnicodeProperty) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(is_white_space(static_cast<char32_t>(c)), static_cast<bool>(u_isUWhiteSpace(c))) << std::hex << c;
    }
}

TEST(UniqueFd, ClosesOnceAndMoves) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd a(raw);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), raw);
        EXPECT_NE(::fcntl(raw, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);

    raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd kept(raw);
    EXPECT_EQ(kept.release(), raw);
    kept.reset();
    EXPECT_NE(::fcntl(raw, F_GETFD), -1);
    ::close(raw);
}

TEST(OwnExecutable, IsThisTestProgram) {
    const auto path = own_executable_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->front(), '/');
    EXPECT_TRUE(path->ends_with("/base_test")) << *path;
    const auto folder = own_executable_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder + "/base_test", *path);
}

TEST(FatalExit, PrintsOneLineAndExits101) {
    EXPECT_EXIT(fatal_exit("invalid start address: boom"), ::testing::ExitedWithCode(101),
                "^invalid start address: boom\n$");
}

}  // namespace
}  // namespace lumor::base
