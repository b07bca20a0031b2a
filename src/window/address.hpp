// Plain tests on an address as text.
#pragma once

#include <optional>
#include <string>

namespace lumor::window {

// "http" in any mix of ASCII cases at the start.
bool begins_with_http(const std::string& address);

// The host of `address` as the URL parser writes it; nullopt when it does not parse or has none.
std::optional<std::string> host_of(const std::string& address);

}  // namespace lumor::window
