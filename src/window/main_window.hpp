// The main window's settings and its permission policy.
#pragma once

#include <optional>
#include <string>

#include "platform/shell/shell.hpp"

namespace lumor::window {

// The main window's settings for `address` (an http(s) address, or empty for the local page).
shell::WindowConfig main_window_config(const std::string& title, const std::string& address, std::string init_script);

// Geolocation and user media are allowed only while the main frame's host equals `start_host`;
// every other request, and every request without both hosts, is denied.
bool permission_allowed(shell::PermissionKind kind, const std::optional<std::string>& current_url,
                        const std::optional<std::string>& start_host);

}  // namespace lumor::window
