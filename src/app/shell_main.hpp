// The desktop's entry.
#pragma once

#include <string>
#include <vector>

namespace lumor::app {

// Called by the program entry with its checked argument list once no command-line mode applied
// and the engine's environment defaults are set: runs the desktop shell and never returns.
[[noreturn]] void shell_main(const std::vector<std::string>& args);

}  // namespace lumor::app
