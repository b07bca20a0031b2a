// The installer's file name as the page gives it, cleaned into one safe file name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumor::app {

inline constexpr std::size_t INSTALLER_NAME_MAX = 128;   // bytes of a cleaned name

// The last segment after "/" or "\", only ASCII letters, digits, "-", "." and "_" kept, then the
// "." characters at both ends removed. Empty when nothing is left; the caller checks the limit.
std::string clean_installer_name(std::string_view filename);

}  // namespace lumor::app
