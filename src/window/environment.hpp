// Environment variables as text.
#pragma once

#include <optional>
#include <string>

namespace lumor::window {

// An environment variable's value as text: nullopt when it is unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace lumor::window
