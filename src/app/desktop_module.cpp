// The desktop's entry, called by the program entry with its checked argument list once no
// command-line mode applies.
#include <string>
#include <vector>

#include "src/app/shell_main.hpp"

extern "C" __attribute__((visibility("default"))) int lumor_desktop_main(const std::vector<std::string>& args) {
    lumor::app::shell_main(args);
}
