// What a speak run is given: the cut text, the rate value and the language part.
#include "src/speech/speech.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/scoped_env.hpp"

namespace lumor::speech {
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
TEST(SpeechProbe, NoWhichOrNoSpeechProgramMeansNoBackend) {
    const std::string empty = ::testing::TempDir() + "speech-probe-empty";
    std::filesystem::create_directories(empty);
    test::ScopedEnv env({{"PATH", empty}});   // neither "which" nor "spd-say"
    EXPECT_EQ(probe_speech_engine(), std::nullopt);
    for (const char* text : {"hello", "   "}) {
        SCOPED_TRACE(text);
        std::optional<Expected<void>> answer;
        speak_text(text, std::nullopt, 1.0f, [&](Expected<void> a) { answer = std::move(a); });
        ASSERT_TRUE(answer.has_value()) << "not answered at once";
        ASSERT_FALSE(*answer);
        EXPECT_EQ(answer->error(), "no tts backend");
    }
    stop_speaking();   // nothing to stop, no failure
}

// The stand-in "spd-say" of the speech stories (tests/e2e/speech/standin_spd_say.py), first on
// PATH: every run logs a line, and the files `cancel` and `speak` say whether a cancel run ends at
// once ("quick"), waits at the FIFO `gate` ("gate") or never ends ("hang"), and whether a speak run
// ends at once or hangs. Each run holds a lock on a file of its own for as long as it lives.
std::string stand_in_script() {
    std::ifstream in(LUMOR_SPD_SAY_STAND_IN);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using Answer = std::shared_future<Expected<void>>;

class SpeechQueue : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "speech-queue-" + std::to_string(::getpid());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string script = stand_in_script();
        ASSERT_FALSE(script.empty()) << "cannot read " << LUMOR_SPD_SAY_STAND_IN;
        write(dir_ + "/spd-say", script);
        std::filesystem::permissions(dir_ + "/spd-say", std::filesystem::perms::owner_all);
        ASSERT_EQ(::mkfifo((dir_ + "/gate").c_str(), 0600), 0);
        modes("quick", "quick");
        const char* path = std::getenv("PATH");
        env_ = std::make_unique<test::ScopedEnv>(test::ScopedEnv::Values{
            {"PATH", dir_ + ":" + (path ? path : "/usr/bin:/bin")}, {"SPEECH_STAND_IN", dir_}});
    }

    void TearDown() override {
        // Ends a speaker left hanging: the next speak run ends our last one first.
        modes("quick", "quick");
        wait(speak("done"));
        env_.reset();
    }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    void modes(const char* cancel, const char* speak) {
        write(dir_ + "/cancel", cancel);
        write(dir_ + "/speak", speak);
    }

    static Answer speak(const std::string& text) {
        auto answer = std::make_shared<std::promise<Expected<void>>>();
        Answer future = answer->get_future().share();
        speak_text(text, std::nullopt, 1.0f, [answer](Expected<void> a) { answer->set_value(std::move(a)); });
        return future;
    }

    static bool answered(const Answer& a) {
        return a.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // The bound only turns a hang into a failure; the answer comes as soon as the run has started.
    static void wait(const Answer& a) {
        ASSERT_EQ(a.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "never answered";
        const auto& got = a.get();
        EXPECT_TRUE(got) << got.error();
    }

    // Lets one waiting cancel run go on: a writer can open the FIFO only once that run has it open.
    void open_gate() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int fd = -1;
        while ((fd = ::open((dir_ + "/gate").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(fd, 0) << "no cancel run waits at the gate";
        ::close(fd);
    }

    std::vector<std::string> log() const {
        std::ifstream in(dir_ + "/log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The log once a speak run of `text` has written its line: it does so after it was started,
    // which is when the call is answered.
    std::vector<std::string> log_with(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const std::string end = " -- " + text;
        const auto has = [&](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0;
            });
        };
        auto lines = log();
        while (!has(lines) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lines = log();
        }
        return lines;
    }

    // Files whose lock is still held by a live run of the stand-in.
    int live(const std::string& prefix) const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) ++n;
            ::close(fd);
        }
        return n;
    }

    // Waits until no run of `prefix` lives: a quick run may still be on its way out after its line.
    int live_after_exits(const std::string& prefix) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int n = live(prefix);
        while (n != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            n = live(prefix);
        }
        return n;
    }

    std::string dir_;
    std::unique_ptr<test::ScopedEnv> env_;
};

const std::string SPOKEN = "speak alive-others=0 -r 0 -- ";

TEST_F(SpeechQueue, CallersReturnWhileTheCancelRunWaits) {
    modes("gate", "quick");
    const Answer first = speak("one");
    stop_speaking();   // returns although the first cancel run still waits
    EXPECT_FALSE(answered(first));
    open_gate();
    wait(first);
    log_with("one");
    open_gate();   // the stop's own cancel run, after the speak run
    modes("quick", "quick");
    wait(speak("two"));
    auto lines = log_with("two");
    ASSERT_EQ(lines.size(), 5u);
    // The first speaker writes its line in its own time, before or after the stop's cancel run starts.
    std::sort(lines.begin() + 1, lines.begin() + 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"cancel", "cancel", SPOKEN + "one", "cancel", SPOKEN + "two"}));
}

TEST_F(SpeechQueue, QuickSpeaksRunInCallOrderOneAtATimeWithOneSpeakerLeft) {
    // Every speak run hangs, as on a speech service that never takes the text.
    modes("gate", "hang");
    std::vector<Answer> answers;
    for (int i = 1; i <= 5; ++i) answers.push_back(speak("text " + std::to_string(i)));
    std::vector<std::string> speakers;
    for (std::size_t i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        // Only after the gate lets one cancel run go does the next text start; the next job's
        // cancel run may already wait at the gate, no further one.
        open_gate();
        wait(answers[i - 1]);
        const auto lines = log_with("text " + std::to_string(i));
        speakers.push_back(SPOKEN + "text " + std::to_string(i));
        std::vector<std::string> spoken;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(spoken),
                     [](const std::string& l) { return l.rfind("speak", 0) == 0; });
        EXPECT_EQ(spoken, speakers);   // "alive-others=0": each started alone
        const auto cancels = std::count(lines.begin(), lines.end(), "cancel");
        EXPECT_GE(cancels, static_cast<long>(i));
        EXPECT_LE(cancels, static_cast<long>(i + 1));
    }
    EXPECT_EQ(live("speaker-"), 1);
}

TEST_F(SpeechQueue, AHungCancelRunIsEndedAndTheTextStillSpoken) {
    modes("hang", "quick");
    wait(speak("after the hang"));
    EXPECT_EQ(log_with("after the hang"), (std::vector<std::string>{"cancel", SPOKEN + "after the hang"}));
    EXPECT_EQ(live("cancel-"), 0);
}

TEST_F(SpeechQueue, StopEndsASpeakerThatHangs) {
    modes("quick", "hang");
    wait(speak("stuck"));
    log_with("stuck");
    EXPECT_EQ(live("speaker-"), 1);
    stop_speaking();
    modes("quick", "quick");
    wait(speak("barrier"));   // queued behind the stop
    EXPECT_EQ(log_with("barrier"),
              (std::vector<std::string>{"cancel", SPOKEN + "stuck", "cancel", "cancel", SPOKEN + "barrier"}));
    // The stuck speaker never ends by itself: only the stop can have ended it.
    EXPECT_EQ(live_after_exits("speaker-"), 0);
}

// The blank test looks at what is left after the cut: white space up to the limit says nothing,
// whatever follows it.
TEST_F(SpeechQueue, BlankTestLooksAtTheCutText) {
    struct Case {
        std::string text;
        bool spoken;
    };
    const Case cases[] = {
        {repeat(" ", 400) + "a", false},
        {repeat("\xE3\x80\x80", 400) + "word", false},   // ideographic space: three bytes, one value
        {repeat(" ", 399) + "a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        const std::size_t before = log().size();
        const Answer a = speak(c.text);
        if (!c.spoken) {
            EXPECT_TRUE(answered(a)) << "a blank text is answered at once";
        }
        wait(a);
        if (c.spoken) log_with(c.text);
        const std::string barrier = "barrier " + std::to_string(before);
        wait(speak(barrier));
        std::vector<std::string> expected;
        if (c.spoken) expected = {"cancel", SPOKEN + c.text};
        expected.insert(expected.end(), {"cancel", SPOKEN + barrier});
        const auto lines = log_with(barrier);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), expected);
    }
}

}  // namespace
}  // namespace lumor::speech
