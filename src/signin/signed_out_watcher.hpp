// Noticing a sign-out everywhere made by any of the platform's desktop applications: a watcher
// thread checks the sign-out marker every 1.5 seconds and the main window checks it at each focus
// gain; a marker newer than the last one acted on clears the window's session and reloads the
// configured start address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/shell/shell.hpp"

namespace lumor::signin {

// The sign-out marker value this process has last acted on; 0 at start. Written only by atomic
// exchange (start-up hand-off, forget_here, and a check that acts), read by atomic load.
inline std::atomic<std::int64_t> last_signed_out_seen{0};

inline constexpr std::chrono::nanoseconds WATCH_PERIOD = std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

// One check: when the marker is greater than last_signed_out_seen, takes it over, logs, clears
// the window's browsing data and loads `start_address`. Answers whether the window is still
// there, so that watching goes on.
bool signed_out_watch(const shell::Window& main_window, const std::string& start_address);

// The watcher thread's body: a check every WATCH_PERIOD until one finds the window gone.
void signed_out_watcher(shell::Window main_window, std::string start_address);

// Registers the focus check on the window: a check at every focus gain.
void focus_check_hook(const shell::Window& main_window, const std::string& start_address);

// When shared sign-in is on: the focus check, then the watcher on a detached thread of its own
// (a failure to start it ends the program). When it is off, installs nothing.
void install_signed_out_checks(shell::Window main_window, const std::string& configured_start_address);

}  // namespace lumor::signin
