// Dropping a window's web session: all website data of its web view's context cleared, then the
// window sent to an address.
#pragma once

#include <string>

#include "platform/shell/shell.hpp"

namespace lumor::signin {

// Asks the shell to clear all website data of the window's web view (cookies, caches, site
// storage, for all time) and, once the engine has finished (or failed), to load `address` when
// it parses. Answers whether the window took the request: false once the window has gone.
bool clear_browsing_data_and_load(shell::Window window, const std::string& address);

}  // namespace lumor::signin
