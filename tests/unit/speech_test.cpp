// What a speak run is given: the cut text, the rate value and the language part.
#include "src/main/speech.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumor::app {
namespace {

std::string repeat(const std::string& piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

TEST(SpeechText, CutCountsScalarValues) {
    EXPECT_EQ(cut_speech_text(repeat("a", 401)), repeat("a", 400));
    EXPECT_EQ(cut_speech_text(repeat("a", 400)), repeat("a", 400));
    EXPECT_EQ(cut_speech_text("short"), "short");
    EXPECT_EQ(cut_speech_text(""), "");
    const std::string emoji = "\xF0\x9F\x98\x80";   // U+1F600, four bytes, one scalar value
    EXPECT_EQ(cut_speech_text(repeat(emoji, 400)).size(), 1600u);
    EXPECT_EQ(cut_speech_text(repeat(emoji, 401)), repeat(emoji, 400));
    EXPECT_EQ(cut_speech_text(repeat("س", 399) + "ab"), repeat("س", 399) + "a");
    EXPECT_EQ(cut_speech_text("abc", 2), "ab");
}

TEST(SpeechText, BlankMeansUnicodeWhiteSpaceOnly) {
    EXPECT_TRUE(is_blank_text(""));
    EXPECT_TRUE(is_blank_text(" \t\r\n\v\f"));
    EXPECT_TRUE(is_blank_text("\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"));   // NBSP, ideographic space, LS
    EXPECT_FALSE(is_blank_text("  x  "));
    EXPECT_FALSE(is_blank_text("\xE2\x80\x8B"));   // zero width space is not White_Space
    EXPECT_FALSE(is_blank_text("-"));
    EXPECT_FALSE(is_blank_text(" \xFF "));   // a broken sequence is not space
}

TEST(SpeechRate, FactorToSpeechProgramRate) {
    // 1.125 and 0.875 are exact in binary: halves go away from zero.
    struct Case {
        float rate;
        int value;
    };
    const Case cases[] = {
        {1.0f, 0},    {0.5f, -50}, {1.5f, 50},   {2.0f, 100}, {3.0f, 100}, {0.1f, -90},
        {0.0f, -90},  {-2.0f, -90}, {1.125f, 13}, {0.875f, -13}, {1.254f, 25}, {1.7f, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(speech_rate_value(c.rate), c.value);
    }
}

TEST(SpeechArguments, RateLanguageMarkerText) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(speak_arguments("salam", std::string("fa-IR"), 1.0f), (Args{"-r", "0", "-l", "fa", "--", "salam"}));
    EXPECT_EQ(speak_arguments("hi", std::string("en_US"), 1.5f), (Args{"-r", "50", "-l", "en", "--", "hi"}));
    EXPECT_EQ(speak_arguments("hi", std::string("de"), 0.5f), (Args{"-r", "-50", "-l", "de", "--", "hi"}));
    EXPECT_EQ(speak_arguments("hi", std::string(""), 1.0f), (Args{"-r", "0", "-l", "", "--", "hi"}));
    EXPECT_EQ(speak_arguments("hi", std::string("-x"), 1.0f), (Args{"-r", "0", "-l", "", "--", "hi"}));
    EXPECT_EQ(speak_arguments("hi", std::nullopt, 2.0f), (Args{"-r", "100", "--", "hi"}));
    EXPECT_EQ(speak_arguments("-C --wait -r 9", std::nullopt, 1.0f), (Args{"-r", "0", "--", "-C --wait -r 9"}));
    EXPECT_EQ(speak_arguments(" untrimmed ", std::nullopt, 1.0f), (Args{"-r", "0", "--", " untrimmed "}));
}

// The probe asks the real "which" through PATH.
class SpeechProbe : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        dir_ = ::testing::TempDir() + "speech-probe-empty";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }

    std::string saved_, dir_;
};

TEST_F(SpeechProbe, NoWhichOrNoSpeechProgramMeansNoBackend) {
    ::setenv("PATH", dir_.c_str(), 1);   // neither "which" nor "spd-say"
    EXPECT_EQ(probe_speech_engine(), std::nullopt);
    for (const char* text : {"hello", "   "}) {
        SCOPED_TRACE(text);
        const auto spoken = speak_text(text, std::nullopt, 1.0f);
        ASSERT_FALSE(spoken);
        EXPECT_EQ(spoken.error(), "no tts backend");
    }
    stop_speaking();   // nothing to stop, no failure
}

}  // namespace
}  // namespace lumor::app
