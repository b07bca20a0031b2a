/*
 * Recognises the two sign-in switches and runs the chosen mode to the end of the process. Both
 * modes build a sign-in context, do their work on the calling thread and leave through one
 * function that prints a line and exits. The exit status is 0 for an answer, signed out included,
 * and 2 for a sign-out that failed.
 */
#include "src/signin/command_line_mode.hpp"

#include <cstdio>
#include <cstdlib>

#include "src/signin/shared_signin.hpp"

namespace lumor::signin {
namespace {

[[noreturn]] void finish(std::FILE* stream, const std::string& line, int status) {
    std::fputs(line.c_str(), stream);
    std::fflush(stdout);
    std::fflush(stderr);
    // std::exit does not unwind the stack, so the caller's local objects are not destroyed.
    std::exit(status);
}

[[noreturn]] void run_state_mode() {
    const auto context = make_signin_context();
    const auto loaded = load_shared_record(context);
    // A failed read counts as signed out; its reason is not shown.
    const bool signed_in = loaded && loaded->has_value();
    finish(stdout, signed_in ? "shared sign-in: signed in\n" : "shared sign-in: signed out\n", 0);
}

[[noreturn]] void run_signout_mode() {
    auto context = make_signin_context();
    const auto removed = shared_sign_out(context);
    if (!removed) {
        finish(stderr, "shared sign-in: sign-out failed (" + std::string(removed.error().word()) + ")\n", 2);
    }
    finish(stdout, *removed ? "shared sign-in: signed out (record removed)\n" : "shared sign-in: signed out (no record)\n",
           0);
}

}  // namespace

std::optional<CommandLineMode> command_line_mode(const std::vector<std::string>& args) {
    bool signout = false;
    for (const std::string& arg : args) {
        if (arg == SIGNIN_STATE_SWITCH) return CommandLineMode::SigninState;
        // Only remembered, not returned, so that a state switch further on still wins.
        if (arg == SIGNOUT_SWITCH) signout = true;
    }
    if (signout) return CommandLineMode::Signout;
    return std::nullopt;
}

void run_command_line_mode(CommandLineMode mode) {
    // Needs no else, since run_state_mode does not return.
    if (mode == CommandLineMode::SigninState) run_state_mode();
    run_signout_mode();
}

}  // namespace lumor::signin
