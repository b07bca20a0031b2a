/*
 * Checks that a responder passes on one answer at most, and an error if it is dropped before
 * anyone answered. The tests give it a callback that appends to a shared record, which outlives
 * the responder, so that whatever its destructor does can be counted too. The last test answers
 * through Invoke and compares the JSON texts that arrive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/core/responder.hpp"
#include "platform/shell/shell.hpp"

namespace lumor::shell {
namespace {

struct Record {
    // Guards the answers, since the callback runs on whichever thread answers.
    std::mutex mutex;
    std::vector<std::pair<bool, std::string>> answers;
};

std::shared_ptr<Responder> recording(const std::shared_ptr<Record>& record) {
    return std::make_shared<Responder>([record](bool ok, std::string text) {
        std::lock_guard lock(record->mutex);
        record->answers.emplace_back(ok, std::move(text));
    });
}

TEST(Responder, TakesExactlyOneAnswerAcrossThreads) {
    auto record = std::make_shared<Record>();
    {
        auto responder = recording(record);
        std::atomic<int> won{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i) {
            // The index is copied because the loop changes it while threads run; the references
            // stay valid because every thread is joined inside this scope.
            threads.emplace_back([&, i] {
                if (responder->answer(i % 2 == 0, std::to_string(i))) ++won;
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(won.load(), 1);
        EXPECT_TRUE(responder->answered());
    }
    ASSERT_EQ(record->answers.size(), 1u);   // the destructor adds nothing after an answer
}

TEST(Responder, DroppedUnansweredAnswersAnError) {
    auto record = std::make_shared<Record>();
    // This drops the last reference, so the destructor runs here and has to answer.
    recording(record).reset();
    ASSERT_EQ(record->answers.size(), 1u);
    EXPECT_FALSE(record->answers[0].first);
    EXPECT_EQ(record->answers[0].second, "\"the command ended without an answer\"");
}

TEST(Responder, InvokeAnswersAsJsonTexts) {
    struct Case {
        std::function<void(const Invoke&)> act;
        bool ok;
        std::string text;
    };
    // In the bad UTF-8 case, C3 opens a two-byte sequence but "(" cannot continue it, so C3
    // becomes U+FFFD (EF BF BD) and "(" stays.
    const Case cases[] = {
        {[](const Invoke& c) { c.resolve(Json{{"a", 1}}); }, true, "{\"a\":1}"},
        {[](const Invoke& c) { c.resolve(nullptr); }, true, "null"},
        {[](const Invoke& c) { c.resolve(Json("x\xC3(")); }, true, "\"x\xEF\xBF\xBD(\""},   // bad UTF-8 never throws
        {[](const Invoke& c) { c.reject("Command x not found"); }, false, "\"Command x not found\""},
        {[](const Invoke& c) { c.reject("quote \" and \\"); }, false, "\"quote \\\" and \\\\\""},
        {[](const Invoke& c) {
             c.reject("first");
             c.resolve(1);
         },
         false, "\"first\""},
    };
    for (const Case& c : cases) {
        auto record = std::make_shared<Record>();
        {
            Invoke call;
            call.responder = recording(record);
            c.act(call);
        }
        ASSERT_EQ(record->answers.size(), 1u) << c.text;
        EXPECT_EQ(record->answers[0].first, c.ok) << c.text;
        EXPECT_EQ(record->answers[0].second, c.text);
    }
}

}  // namespace
}  // namespace lumor::shell
