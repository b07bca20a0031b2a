// A file path as a page receives it: its bytes read as UTF-8, each invalid sequence one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace lumor::app {

std::string utf8_lossy(std::string_view bytes);

}  // namespace lumor::app
