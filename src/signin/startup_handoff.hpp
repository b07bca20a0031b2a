// The start-up hand-off: which address the main window opens.
#pragma once

#include <string>

namespace lumor::signin {

// With shared sign-in on and a stored record: renews the record with the platform, stores the
// renewed one and answers the hand-off address with a one-time ticket. Every other case answers
// the configured start address unchanged. Logs one line; never fails. Also takes the current
// sign-out marker as already seen, so that an earlier sign-out does not clear the new window.
std::string startup_handoff(const std::string& configured_start_address);

}  // namespace lumor::signin
