/*
 * Checks the runtime module's worker pool, its blocking jobs and its calls onto the main thread,
 * with the test's own thread as the main thread. Where a running loop is needed, with_main_loop
 * runs it here and a second thread plays the worker. Jobs report back through a Latch, a promise
 * or an atomic, and the waits for them are bounded. The tests share the default main context, so a
 * call left queued by one could run in the loop of a later one.
 */
#include "platform/runtime/runtime.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rt = lumor::runtime;
using namespace std::chrono_literals;

namespace {

// Counts down to zero; wait() gives up after a bound so that a broken pool fails instead of hanging.
class Latch {
public:
    explicit Latch(int n) : n_(n) {}
    void arrive() {
        std::lock_guard lock(m_);
        if (--n_ <= 0) cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds bound = 10s) {
        std::unique_lock lock(m_);
        // The predicate is tested before sleeping, so arrivals that came before the wait are not
        // lost. The answer is false when the bound passes first.
        return cv_.wait_for(lock, bound, [&] { return n_ <= 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int n_;
};

// Runs the default main context on this (the program's first) thread until `body`, started from
// inside the loop, calls quit.
void with_main_loop(const std::function<void(std::function<void()> quit)>& body) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::function<void()> quit = [loop] { g_main_loop_quit(loop); };
    std::thread driver;
    // The driver thread starts from inside the loop because a quit that came before
    // g_main_loop_run would be lost and the loop would never end.
    rt::post_to_main([&] { driver = std::thread([&] { body(quit); }); });
    g_main_loop_run(loop);
    // quit() is called from within body, so the driver may still be running when the loop returns.
    // Joining keeps the loop and the caller's captured variables alive until it has finished.
    driver.join();
    g_main_loop_unref(loop);
}

}  // namespace

TEST(Runtime, WorkerPoolRunsTasksSideBySideAndSurvivesThrowingTasks) {
    // Two tasks that each wait for the other finish only when at least two workers run at once.
    Latch both(2);
    std::atomic<int> met{0};
    for (int i = 0; i < 2; ++i) {
        rt::spawn([&] {
            both.arrive();
            if (both.wait(5s)) ++met;
        });
    }
    // If a thrown exception ended its worker, eight of these could use up the pool, and the task
    // behind `after` would not run.
    for (int i = 0; i < 8; ++i) rt::spawn([] { throw std::runtime_error("dropped"); });
    Latch after(1);
    rt::spawn([&] { after.arrive(); });
    ASSERT_TRUE(after.wait());
    // The count goes up only after a task's wait has returned, so it can lag behind `after`; this
    // allows it about a second.
    for (int i = 0; i < 100 && met.load() < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(met.load(), 2);
}

TEST(Runtime, BlockingJobsAnswerOrEndWithoutAnAnswer) {
    std::promise<std::optional<int>> value, thrown;
    rt::spawn_blocking<int>([] { return 42; }, [&](std::optional<int> v) { value.set_value(v); });
    // A job that throws still gets its callback, with nullopt in place of a value.
    rt::spawn_blocking<int>([]() -> int { throw std::runtime_error("no"); },
                            [&](std::optional<int> v) { thrown.set_value(v); });
    auto v = value.get_future();
    auto t = thrown.get_future();
    ASSERT_EQ(v.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(t.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(v.get(), std::optional<int>(42));
    EXPECT_EQ(t.get(), std::nullopt);
}

TEST(Runtime, BlockingJobsThatWaitForEachOtherDoNotStarve) {
    // More waiting jobs than worker threads: the blocking pool must give each its own thread.
    const int jobs = 3 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 5;
    // With 8 hardware threads this makes 29 jobs. hardware_concurrency may answer 0, and the lower
    // bound of 2 then gives 11. No job gets true until all of them have arrived, so a single one
    // left in a queue spoils the result.
    Latch all(jobs), done(jobs);
    std::atomic<int> answered{0};
    for (int i = 0; i < jobs; ++i) {
        rt::spawn_blocking<bool>(
            [&] {
                all.arrive();
                return all.wait(10s);
            },
            [&](std::optional<bool> ok) {
                if (ok && *ok) ++answered;
                done.arrive();
            });
    }
    ASSERT_TRUE(done.wait(20s));
    EXPECT_EQ(answered.load(), jobs);
}

TEST(Runtime, RunOnMainRunsOnTheLoopThreadAndWaits) {
    EXPECT_TRUE(rt::on_main_thread());
    // No loop is running at this point, so a queued call would find nothing to run it.
    EXPECT_EQ(rt::run_on_main([] { return 7; }), std::optional<int>(7));   // direct on main

    const auto main_id = std::this_thread::get_id();
    std::optional<std::string> text;
    std::optional<bool> void_answer, thrown;
    std::optional<int> thrown_value;
    bool ran_on_main = false, worker_is_main = true;
    with_main_loop([&](std::function<void()> quit) {
        worker_is_main = rt::on_main_thread();
        text = rt::run_on_main([&] {
            ran_on_main = std::this_thread::get_id() == main_id && rt::on_main_thread();
            return std::string("answer");
        });
        // A callable without a result answers true when it ran, so nullopt can still mean that it
        // threw.
        void_answer = rt::run_on_main([] {});
        thrown = rt::run_on_main([] { throw std::runtime_error("x"); });
        // An int is no std::exception, so catching only that type would let this one through.
        thrown_value = rt::run_on_main([]() -> int { throw 1; });
        quit();
    });
    EXPECT_FALSE(worker_is_main);
    EXPECT_TRUE(ran_on_main);
    EXPECT_EQ(text, std::optional<std::string>("answer"));
    EXPECT_EQ(void_answer, std::optional<bool>(true));
    EXPECT_EQ(thrown, std::nullopt);
    EXPECT_EQ(thrown_value, std::nullopt);
}

TEST(Runtime, RunOnMainAfterTheLoopEndedGivesUpAndNeverRuns) {
    with_main_loop([](std::function<void()> quit) { quit(); });   // the loop has been seen

    std::atomic<bool> ran{false};
    // Called from another thread, since on the main thread the function would run directly and
    // never meet the ended loop.
    auto answer = std::async(std::launch::async, [&] { return rt::run_on_main([&] { ran = true; return 1; }); });
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answer.get(), std::nullopt);
    // The abandoned call stays skipped even when the context is iterated again later.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran.load());
}

TEST(Runtime, PostToMainQueuesInOrderAndReturnsAtOnce) {
    std::vector<int> order;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    for (int i = 0; i < 5; ++i) rt::post_to_main([&order, i] { order.push_back(i); });
    rt::post_to_main([] { throw std::runtime_error("dropped"); });
    rt::post_to_main([loop] { g_main_loop_quit(loop); });
    // Posting from the main thread queues as well, unlike run_on_main, which runs directly there.
    // The throwing call sits before the quit, so the loop ends only if the exception is swallowed.
    EXPECT_TRUE(order.empty());
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}
