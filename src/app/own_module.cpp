#include "src/app/own_module.hpp"

#include <unistd.h>

#include "platform/base/own_executable.hpp"

namespace lumor::app {

std::optional<std::string> own_module_path(const std::string& name) {
    const auto folder = base::own_executable_folder();
    if (!folder) return std::nullopt;
    for (const std::string& candidate : {*folder + "/" LUMOR_MODULE_DIR "/" + name, *folder + "/" + name}) {
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace lumor::app
