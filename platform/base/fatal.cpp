#include "platform/base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace lumor::base {

void fatal_exit(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(nullptr);
    // No exit handlers: this may run on the GTK thread while worker threads still use the
    // statics that those handlers would destroy.
    std::_Exit(FATAL_EXIT_STATUS);
}

}  // namespace lumor::base
