// lumor_window_ctl: size, close, front, frame and full screen of the calling window.
#pragma once

#include "platform/shell/shell.hpp"

namespace lumor::commands {

void lumor_window_ctl(shell::Invoke call);

}  // namespace lumor::commands
