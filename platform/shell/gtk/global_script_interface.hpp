// The text of window.__LUMOR_SHELL__ (global_script_interface.js), embedded at build time.
#pragma once

#include <string_view>

namespace lumor::shell {

extern const std::string_view GLOBAL_SCRIPT_INTERFACE;

}  // namespace lumor::shell
