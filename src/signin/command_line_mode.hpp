// The two one-shot sign-in modes of the command line.
#pragma once

#include <string>
#include <vector>

namespace lumor::app {

// False when neither "--lumor-signin-state" nor "--lumor-signout" is among `args` (the program's
// path included); otherwise runs the mode, prints its one line and ends the process.
bool run_command_line_mode(const std::vector<std::string>& args);

}  // namespace lumor::app
