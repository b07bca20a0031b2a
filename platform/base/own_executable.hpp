// The path of this program's own file, as the kernel knows it.
#pragma once

#include <optional>
#include <string>

namespace lumor::base {

// The target of /proc/self/exe; nullopt when it cannot be read.
std::optional<std::string> own_executable_path();

// The folder that holds the program's own file (no trailing slash); nullopt when it cannot be read.
std::optional<std::string> own_executable_folder();

}  // namespace lumor::base
