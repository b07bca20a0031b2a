// The end of a start-up that cannot go on: one line on standard error, exit status 101.
#pragma once

#include <string_view>

namespace lumor::base {

inline constexpr int FATAL_EXIT_STATUS = 101;

[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace lumor::base
