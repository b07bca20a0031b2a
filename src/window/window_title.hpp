// The main window's title, chosen from the locale settings.
#pragma once

#include <string>

namespace lumor::window {

inline constexpr char PERSIAN_TITLE[] = "کوروانتا";
inline constexpr char DEFAULT_TITLE[] = "Corvanta";

// Reads LC_ALL, LC_MESSAGES, LANG and LANGUAGE at each call.
std::string window_title();

}  // namespace lumor::window
