// The program's commands: one table of every name it declares, where each runs and its body.
// The declared list, the dispatch and the capability keys' command names are all read from it.
// Each body takes the whole call, reads its own arguments and answers it exactly once.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/shell/shell.hpp"
#include "src/commands/gate_ready.hpp"
#include "src/commands/window_control.hpp"
#include "src/signin/signin_commands.hpp"
#include "src/speech/speech_commands.hpp"
#include "src/update/update_commands.hpp"
#include "src/window/panel_window_commands.hpp"

namespace lumor::commands {

enum class Runs {
    AtOnce,  // inside the dispatch, on the main thread that delivered the call
    Task,    // on the worker pool; the dispatch neither keeps nor awaits the task
};

using Body = void (*)(shell::Invoke);

struct Command {
    std::string_view name;
    Runs runs;
    Body body;   // null: declared and granted, but served by no body
};

inline constexpr Body DECLARED_ONLY = nullptr;

// In byte order of the names. A declared-only name is not served: the shell answers it
// "Command {} not found".
inline constexpr Command COMMANDS[] = {
    {"dovi_devtools", Runs::AtOnce, DECLARED_ONLY},
    {"dovi_private_window", Runs::AtOnce, DECLARED_ONLY},
    {"dovi_set_options", Runs::AtOnce, DECLARED_ONLY},
    {"lumor_app_ready", Runs::AtOnce, lumor_app_ready},
    {"lumor_gate_open", Runs::AtOnce, lumor_gate_open},
    {"lumor_gate_show", Runs::AtOnce, lumor_gate_open},
    {"lumor_open_app_window", Runs::AtOnce, window::lumor_open_app_window},
    {"lumor_open_window", Runs::Task, window::lumor_open_window},
    {"lumor_signin_forget", Runs::Task, signin::lumor_signin_forget},
    {"lumor_signin_forget_here", Runs::Task, signin::lumor_signin_forget_here},
    {"lumor_signin_mint", Runs::Task, signin::lumor_signin_mint},
    {"lumor_signin_share", Runs::Task, signin::lumor_signin_share},
    {"lumor_signin_state", Runs::AtOnce, signin::lumor_signin_state},
    {"lumor_update_begin", Runs::AtOnce, update::lumor_update_begin},
    {"lumor_update_chunk", Runs::AtOnce, update::lumor_update_chunk},
    {"lumor_update_install", Runs::AtOnce, update::lumor_update_install},
    {"lumor_window_ctl", Runs::Task, lumor_window_ctl},
    {"tts_available", Runs::AtOnce, speech::tts_available},
    {"tts_speak", Runs::AtOnce, speech::tts_speak},
    {"tts_stop", Runs::AtOnce, speech::tts_stop},
};

inline constexpr std::size_t COMMAND_COUNT = std::size(COMMANDS);

// Every declared name, in the table's order. Read at compile time, so that a user of the names
// alone (the manifests, the capability table) links none of the bodies.
inline constexpr std::array<std::string_view, COMMAND_COUNT> APP_COMMANDS = [] {
    std::array<std::string_view, COMMAND_COUNT> names{};
    for (std::size_t i = 0; i < COMMAND_COUNT; ++i) names[i] = COMMANDS[i].name;
    return names;
}();

static_assert([] {
    for (std::size_t i = 1; i < COMMAND_COUNT; ++i) {
        if (!(COMMANDS[i - 1].name < COMMANDS[i].name)) return false;
    }
    return true;
}(), "the command table is kept in byte order of the names, each name once");

// The command handler registered with the shell: false for a name the table does not serve.
bool dispatch_command(shell::Invoke&& call);

}  // namespace lumor::commands
