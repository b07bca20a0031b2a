// The gate (lumor_gate_open, which also serves lumor_gate_show) and lumor_app_ready: the own page
// shows its window and says it is ready.
#pragma once

#include "platform/shell/shell.hpp"

namespace lumor::commands {

void lumor_gate_open(shell::Invoke call);
void lumor_app_ready(shell::Invoke call);

}  // namespace lumor::commands
