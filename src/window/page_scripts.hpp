// The desktop bridge and the launcher guard as one text, with the platform domain written in.
#pragma once

#include <string_view>

namespace lumor::window {

extern const std::string_view PAGE_SCRIPTS;

}  // namespace lumor::window
