// lumor_open_window (a panel window inside this process) and lumor_open_app_window (a second
// instance of the program), both only on the platform's own host.
#pragma once

#include "platform/shell/shell.hpp"

namespace lumor::window {

void lumor_open_window(shell::Invoke call);
void lumor_open_app_window(shell::Invoke call);

}  // namespace lumor::window
