// The two one-shot sign-in modes of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumor::signin {

inline constexpr char SIGNIN_STATE_SWITCH[] = "--lumor-signin-state";
inline constexpr char SIGNOUT_SWITCH[] = "--lumor-signout";

enum class CommandLineMode {
    SigninState,  // "--lumor-signin-state": prints whether a shared record is stored
    Signout,      // "--lumor-signout": signs out everywhere
};

// The mode `args` ask for, each switch compared as a whole argument (the program's path
// included); the state query wins when both are there. None when neither switch is given.
std::optional<CommandLineMode> command_line_mode(const std::vector<std::string>& args);

// Runs the mode, prints its one line and ends the process. Neither mode looks at
// LUMOR_SHARED_SIGNIN, starts a thread of its own or touches the window system.
[[noreturn]] void run_command_line_mode(CommandLineMode mode);

}  // namespace lumor::signin
