// The start-up hand-off: which address the main window opens.
#pragma once

#include <string>

namespace lumor::app {

// The hand-off address when a stored sign-in was turned into a ticket, else the configured start
// address unchanged.
std::string startup_handoff(const std::string& configured_start_address);

}  // namespace lumor::app
