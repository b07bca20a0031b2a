// The program's argument list, read and checked once by the program entry.
#pragma once

#include <string>
#include <vector>

namespace lumor::app {

// The argument list as text; an argument that is not UTF-8 ends the process with status 101 and a
// message naming its position (never its bytes), before anything else happens.
std::vector<std::string> read_arguments(int argc, char** argv);

}  // namespace lumor::app
