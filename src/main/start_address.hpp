// The panel's built-in start address.
#pragma once

#include <string>

#include "lumor/config.hpp"

namespace lumor::app {

inline const std::string START_ADDRESS = std::string(config::PLATFORM_ORIGIN) + "/app/corvanta?standalone=1&sv=1.0.0.2";

}  // namespace lumor::app
