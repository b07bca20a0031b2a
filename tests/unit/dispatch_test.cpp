// The program's dispatch: names it does not serve go back unanswered; at-once commands answer
// before the dispatch returns, on the calling thread; task commands answer later, from a worker.
// The calls here have no window, so only answers that need none are asked for.
#include "src/commands/command_table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/shell/core/arguments.hpp"
#include "platform/shell/core/responder.hpp"
#include "platform/shell/gtk/shell_internal.hpp"
#include "src/app/capability_table.hpp"
#include "tests/unit/scoped_env.hpp"

namespace lumor::commands {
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

Call dispatch(std::string name, shell::Body body, shell::App app = {}) {
    Call out;
    auto record = out.record;
    shell::Invoke call;
    call.app = std::move(app);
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

// Waits for the call's one answer; false when none came.
bool answered(Call& c) {
    std::unique_lock lock(c.record->mutex);
    return c.record->changed.wait_for(lock, std::chrono::seconds(10), [&] { return c.record->answers > 0; });
}

// Names the program declares and grants but serves no handler for.
const std::set<std::string> DECLARED_ONLY_NAMES = {"dovi_devtools", "dovi_private_window", "dovi_set_options"};

// The program's own command names as the capability table grants them to pages (the built-in
// modules' "plugin:" keys are the shell's).
std::set<std::string> granted_names() {
    std::set<std::string> names;
    for (const auto& [key, grants] : app::build_capability_table().allowed_commands) {
        if (!key.starts_with("plugin:")) names.insert(key);
    }
    return names;
}

std::set<std::string> table_names(bool served) {
    std::set<std::string> names;
    for (const Command& command : COMMANDS) {
        if ((command.body != DECLARED_ONLY) == served) names.emplace(command.name);
    }
    return names;
}

// A world where no call can reach a real service: no speech program, no session bus, a private
// runtime folder.
struct Quiet {
    std::string runtime = [] {
        char tmpl[] = "/tmp/dispatch-test-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    test::ScopedEnv env{{{"PATH", runtime},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/no-bus"},
                         {"XDG_RUNTIME_DIR", runtime}}};
    ~Quiet() { std::filesystem::remove_all(runtime); }
};

TEST(Dispatch, EveryDeclaredNameIsServedOrDeclaredOnly) {
    Quiet quiet;
    // The table is the one list: the capability table grants exactly its names, once each.
    std::set<std::string> declared;
    for (const Command& command : COMMANDS) {
        EXPECT_TRUE(declared.emplace(command.name).second) << command.name << " is in the table twice";
    }
    EXPECT_EQ(granted_names(), declared);
    EXPECT_EQ(std::set<std::string>(APP_COMMANDS.begin(), APP_COMMANDS.end()), declared);
    EXPECT_EQ(table_names(/*served=*/false), DECLARED_ONLY_NAMES);
    for (const Command& command : COMMANDS) {
        const std::string name(command.name);
        Call c = dispatch(name, std::vector<std::uint8_t>{}, shell::App(std::make_shared<shell::AppState>()));
        if (command.body == DECLARED_ONLY) {
            EXPECT_FALSE(c.handled) << name << " is declared only, yet served";
            c.responder->answer(true, "null");
            continue;
        }
        EXPECT_TRUE(c.handled) << name << " is declared but not served";
        if (c.handled) {
            EXPECT_TRUE(answered(c)) << name << " was never answered";
        }
    }
}

TEST(Dispatch, EachServedNameReachesItsOwnBody) {
    Quiet quiet;
    enum Where { AtOnce, Worker, Either };
    struct Case {
        const char* name;
        bool ok;
        std::string answer;   // the answer's JSON text
        Where where;
    };
    // A bytes payload where a command reads keys: the reader's text names the command it read for.
    const auto bytes_for = [](const std::string& name, const std::string& key) {
        return shell::Json("invalid args `" + key + "` for command `" + name + "`: command " + name +
                           " expected a value for key " + key + " but the IPC call used a bytes payload")
            .dump();
    };
    const std::string not_own_gate = shell::Json("gate: not the application's own page").dump();
    const Case cases[] = {
        {"lumor_gate_open", false, not_own_gate, AtOnce},
        {"lumor_gate_show", false, not_own_gate, AtOnce},
        {"lumor_app_ready", false, shell::Json("ready: not the application's own page").dump(), AtOnce},
        {"lumor_window_ctl", false, bytes_for("lumor_window_ctl", "op"), Worker},
        {"lumor_open_window", false, bytes_for("lumor_open_window", "url"), Either},
        {"lumor_open_app_window", false, bytes_for("lumor_open_app_window", "url"), Either},
        {"tts_speak", false, bytes_for("tts_speak", "text"), Either},
        // No speech program in PATH: nothing to stop, and speech is not there.
        {"tts_stop", true, "null", Either},
        {"tts_available", true, "false", Either},
        {"lumor_update_begin", false, bytes_for("lumor_update_begin", "filename"), Either},
        {"lumor_update_chunk", false, bytes_for("lumor_update_chunk", "data"), Either},
        // An application without the installer's state.
        {"lumor_update_install", false, shell::Json("state poisoned").dump(), Either},
        {"lumor_signin_mint", false, bytes_for("lumor_signin_mint", "access"), Either},
        {"lumor_signin_share", false, bytes_for("lumor_signin_share", "ticket"), Either},
        // The same refusal word for a call from no own page; the state is read at once, the local
        // sign-out runs on a worker (their bodies are told apart by the sign-in stories).
        {"lumor_signin_state", false, shell::Json("no").dump(), AtOnce},
        {"lumor_signin_forget_here", false, shell::Json("no").dump(), Worker},
        // Sign-out everywhere needs the store, and there is no session bus.
        {"lumor_signin_forget", false, shell::Json("no-vault").dump(), Either},
    };
    std::set<std::string> covered;
    for (const Case& c : cases) {
        covered.insert(c.name);
        Call call = dispatch(c.name, std::vector<std::uint8_t>{}, shell::App(std::make_shared<shell::AppState>()));
        ASSERT_TRUE(call.handled) << c.name;
        ASSERT_TRUE(answered(call)) << c.name;
        std::lock_guard lock(call.record->mutex);
        EXPECT_EQ(call.record->answers, 1) << c.name;
        EXPECT_EQ(call.record->ok, c.ok) << c.name;
        EXPECT_EQ(call.record->text, c.answer) << c.name;
        if (c.where == AtOnce) {
            EXPECT_EQ(call.record->thread, std::this_thread::get_id()) << c.name;
        } else if (c.where == Worker) {
            EXPECT_NE(call.record->thread, std::this_thread::get_id()) << c.name;
        }
    }
    // Every served name is in the cases above.
    for (const std::string& name : table_names(/*served=*/true)) {
        EXPECT_TRUE(covered.contains(name)) << name << " has no case here";
    }
}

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
}  // namespace lumor::commands
