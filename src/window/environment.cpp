#include "src/window/environment.hpp"

#include <cstdlib>

#include "platform/base/utf8.hpp"

namespace lumor::window {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace lumor::window
