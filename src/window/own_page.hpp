// The panel's built-in start address, and the own-page rule: what counts as the application's own
// page, which alone gets the gate, ready and sign-in rights.
#pragma once

#include <string>
#include <string_view>

#include "lumor/config.hpp"
#include "platform/shell/shell.hpp"

namespace lumor::window {

inline const std::string START_ADDRESS = std::string(config::PLATFORM_ORIGIN) + "/app/corvanta?standalone=1&sv=1.0.0.2";

// Main window, https, host equal to START_ADDRESS's host.
bool is_own_page(const shell::Window& window);
// The same for a call, whose calling frame must also be https on START_ADDRESS's host: a frame of
// another admitted host inside the own page does not get the own page's rights.
bool is_own_page(const shell::Invoke& call);
// The two tests above on plain values: a window's label and current address, a frame's origin.
bool is_own_page_address(std::string_view label, std::string_view address);
bool is_own_page_frame(std::string_view frame_origin);

}  // namespace lumor::window
