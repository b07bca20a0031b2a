// The address the main window starts on: the built-in one, or an override on the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumor::app {

// Whether the URL parser reads `text` otherwise than written: leading or trailing C0 controls or
// spaces (cut), or a tab, LF or CR anywhere (dropped).
bool parser_cleans(std::string_view text);

// START_ADDRESS, or the first argument after the program's path when it is an https address
// whose host equals START_ADDRESS's host; the argument is kept exactly as written, unless the
// parser had to clean it (parser_cleans): then it is the parser's serialization.
std::string configured_start_address(const std::vector<std::string>& args);

}  // namespace lumor::app
