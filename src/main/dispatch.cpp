#include <string_view>

#include "platform/runtime/runtime.hpp"
#include "src/main/commands.hpp"

namespace lumor::app {

namespace {

enum class Runs {
    AtOnce,  // inside the dispatch, on the main thread that delivered the call
    Task,    // on the worker pool; the dispatch neither keeps nor awaits the task
};

struct Route {
    std::string_view name;
    Runs runs;
    void (*body)(shell::Invoke);
};

// The served commands, matched by exact name, and where each one runs. Declared names left out
// (the three "dovi_" ones) are not served: the shell answers them "Command {} not found".
constexpr Route ROUTES[] = {
    {"lumor_gate_open", Runs::AtOnce, lumor_gate_open},
    {"lumor_gate_show", Runs::AtOnce, lumor_gate_open},
    {"lumor_app_ready", Runs::AtOnce, lumor_app_ready},
    {"lumor_window_ctl", Runs::Task, lumor_window_ctl},
    {"lumor_open_window", Runs::Task, lumor_open_window},
    {"lumor_open_app_window", Runs::AtOnce, lumor_open_app_window},
    {"tts_stop", Runs::AtOnce, tts_stop},
    {"tts_speak", Runs::AtOnce, tts_speak},
    {"tts_available", Runs::AtOnce, tts_available},
    {"lumor_update_begin", Runs::AtOnce, lumor_update_begin},
    {"lumor_update_chunk", Runs::AtOnce, lumor_update_chunk},
    {"lumor_update_install", Runs::AtOnce, lumor_update_install},
    {"lumor_signin_state", Runs::AtOnce, lumor_signin_state},
    {"lumor_signin_mint", Runs::Task, lumor_signin_mint},
    {"lumor_signin_share", Runs::Task, lumor_signin_share},
    {"lumor_signin_forget", Runs::Task, lumor_signin_forget},
    {"lumor_signin_forget_here", Runs::Task, lumor_signin_forget_here},
};

}  // namespace

bool dispatch_command(shell::Invoke&& call) {
    for (const Route& route : ROUTES) {
        if (route.name != call.command) continue;
        if (route.runs == Runs::Task) {
            lumor::runtime::spawn([body = route.body, call = std::move(call)]() mutable { body(std::move(call)); });
            return true;
        }
        try {
            route.body(std::move(call));
        } catch (...) {
            // The call went down with the body; its dropped answer channel answers the page.
        }
        return true;
    }
    return false;
}

}  // namespace lumor::app
