#include "src/app/arguments.hpp"

#include <utility>

#include "platform/base/fatal.hpp"
#include "platform/base/utf8.hpp"

namespace lumor::app {

std::vector<std::string> read_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // The argument itself is not echoed: it may be anything, a secret included.
        if (!base::is_valid_utf8(arg)) base::fatal_exit("argument " + std::to_string(i) + " is not valid UTF-8 text");
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace lumor::app
