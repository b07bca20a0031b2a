// The resolved capability table: which command keys, from which windows and origins.
#pragma once

#include "platform/shell/core/capability.hpp"

namespace lumor::app {

shell::CapabilityTable build_capability_table();

}  // namespace lumor::app
