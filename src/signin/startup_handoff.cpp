#include "src/signin/startup_handoff.hpp"

namespace lumor::app {

std::string startup_handoff(const std::string& configured_start_address) {
    return configured_start_address;
}

}  // namespace lumor::app
