// The shell's one-shot setup hook: update state, start-up hand-off, the main window with its init
// script, web media and permission policy, and the sign-in checks.
#pragma once

#include <string>

#include "platform/shell/shell.hpp"

namespace lumor::app {

// Runs once on the main thread before any window exists; fails with the main window's build error.
shell::OpResult setup_hook(shell::App app, std::string title, const std::string& configured_start_address);

}  // namespace lumor::app
