// The two one-shot sign-in modes of the command line.
#pragma once

#include <string>
#include <vector>

namespace lumor::app {

inline constexpr char SIGNIN_STATE_SWITCH[] = "--lumor-signin-state";
inline constexpr char SIGNOUT_SWITCH[] = "--lumor-signout";

// False when neither switch is among `args` (each compared as a whole argument, the program's
// path included). Otherwise runs one mode, prints its one line and ends the process: the state
// query when "--lumor-signin-state" is present, else the sign-out. Neither mode looks at
// LUMOR_SHARED_SIGNIN, starts a thread of its own or touches the window system.
bool run_command_line_mode(const std::vector<std::string>& args);

}  // namespace lumor::app
