// The program's dispatch: names it does not serve go back unanswered; at-once commands answer
// before the dispatch returns, on the calling thread; task commands answer later, from a worker.
// The calls here have no window, so only answers that need none are asked for.
#include "src/main/commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/shell/arguments.hpp"
#include "platform/shell/responder.hpp"

namespace lumor::app {
namespace {

struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    int answers = 0;
    bool ok = false;
    std::string text;
    std::thread::id thread;
};

struct Call {
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::shared_ptr<shell::Responder> responder;
    bool handled = false;
};

Call dispatch(std::string name, shell::Body body) {
    Call out;
    auto record = out.record;
    shell::Invoke call;
    call.command = std::move(name);
    call.body = std::move(body);
    call.responder = std::make_shared<shell::Responder>([record](bool ok, std::string text) {
        std::lock_guard lock(record->mutex);
        ++record->answers;
        record->ok = ok;
        record->text = std::move(text);
        record->thread = std::this_thread::get_id();
        record->changed.notify_all();
    });
    out.responder = call.responder;
    out.handled = dispatch_command(std::move(call));
    return out;
}

std::string answer_text(const std::string& json_text) { return shell::Json::parse(json_text).get<std::string>(); }

TEST(Dispatch, NamesItDoesNotServeGoBackUnanswered) {
    for (const char* name : {"dovi_devtools", "dovi_private_window", "dovi_set_options", "", "LUMOR_APP_READY",
                             "lumor_app_ready ", "lumor_app_read", "plugin:window|title", "tts_Stop"}) {
        Call c = dispatch(name, shell::Json::object());
        EXPECT_FALSE(c.handled) << name;
        EXPECT_FALSE(c.responder->answered()) << "'" << name << "'";
        c.responder->answer(true, "null");
    }
}

TEST(Dispatch, AtOnceCommandsAnswerBeforeReturningOnTheCallingThread) {
    struct Case {
        const char* name;
        shell::Body body;
        const char* text;
    };
    const Case cases[] = {
        {"lumor_gate_open", shell::Json::object(), "gate: not the application's own page"},
        {"lumor_gate_show", shell::Json::array({1, 2}), "gate: not the application's own page"},
        {"lumor_app_ready", std::vector<std::uint8_t>{1, 2, 3}, "ready: not the application's own page"},
    };
    for (const Case& c : cases) {
        Call call = dispatch(c.name, c.body);
        EXPECT_TRUE(call.handled) << c.name;
        std::lock_guard lock(call.record->mutex);
        EXPECT_EQ(call.record->answers, 1) << c.name;
        EXPECT_FALSE(call.record->ok) << c.name;
        EXPECT_EQ(answer_text(call.record->text), c.text) << c.name;
        EXPECT_EQ(call.record->thread, std::this_thread::get_id()) << c.name;
    }
}

TEST(Dispatch, TaskCommandsAnswerOnceFromAWorker) {
    struct Case {
        shell::Body body;
        const char* text;
    };
    const Case cases[] = {
        {shell::Json::object(),
         "invalid args `op` for command `lumor_window_ctl`: command lumor_window_ctl missing required key op"},
        {shell::Json{{"op", "nope"}, {"width", 5}}, "lumor_window_ctl: unknown op"},
        {shell::Json{{"op", "size"}, {"width", "5"}},
         "invalid args `width` for command `lumor_window_ctl`: invalid type: a string, expected a number"},
        {std::vector<std::uint8_t>{},
         "invalid args `op` for command `lumor_window_ctl`: command lumor_window_ctl expected a value for key op but "
         "the IPC call used a bytes payload"},
    };
    for (const Case& c : cases) {
        Call call = dispatch("lumor_window_ctl", c.body);
        EXPECT_TRUE(call.handled);
        std::unique_lock lock(call.record->mutex);
        ASSERT_TRUE(call.record->changed.wait_for(lock, std::chrono::seconds(10),
                                                  [&] { return call.record->answers > 0; }));
        EXPECT_EQ(call.record->answers, 1);
        EXPECT_FALSE(call.record->ok);
        EXPECT_EQ(answer_text(call.record->text), c.text);
        EXPECT_NE(call.record->thread, std::this_thread::get_id());
    }
}

}  // namespace
}  // namespace lumor::app
