// The program's own modules (the desktop, the network part): looked for only beside the program's
// own file, in the installed library folder and then in the build tree, never on a search path.
#pragma once

#include <optional>
#include <string>

namespace lumor::app {

// The path of the module `name` where it was found; none when it is in neither place.
std::optional<std::string> own_module_path(const std::string& name);

}  // namespace lumor::app
