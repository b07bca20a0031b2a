#include "src/signin/command_line_mode.hpp"

#include <algorithm>

namespace lumor::app {

bool run_command_line_mode(const std::vector<std::string>& args) {
    const bool has_switch = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "--lumor-signin-state" || a == "--lumor-signout";
    });
    return has_switch;
}

}  // namespace lumor::app
