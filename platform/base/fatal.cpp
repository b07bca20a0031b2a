#include "platform/base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace lumor::base {

void fatal_exit(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::exit(FATAL_EXIT_STATUS);
}

}  // namespace lumor::base
