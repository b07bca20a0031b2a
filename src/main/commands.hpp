// The program's commands, one function each; `dispatch_command` routes calls to them by name.
// Each takes the whole call, reads its own arguments and answers it exactly once.
#pragma once

#include <string_view>

#include "platform/shell/shell.hpp"

namespace lumor::app {

// The command handler registered with the shell.
bool dispatch_command(shell::Invoke&& call);

// Main window, https, host equal to START_ADDRESS's host.
bool is_own_page(const shell::Window& window);
// The same for a call, whose calling frame must also be https on START_ADDRESS's host: a frame of
// another admitted host inside the own page does not get the own page's rights.
bool is_own_page(const shell::Invoke& call);
// The two tests above on plain values: a window's label and current address, a frame's origin.
bool is_own_page_address(std::string_view label, std::string_view address);
bool is_own_page_frame(std::string_view frame_origin);

// Window control, gate and ready.
void lumor_window_ctl(shell::Invoke call);
void lumor_gate_open(shell::Invoke call);     // also serves lumor_gate_show
void lumor_app_ready(shell::Invoke call);

// Panel windows and second instances.
void lumor_open_window(shell::Invoke call);
void lumor_open_app_window(shell::Invoke call);

// Installer hand-over.
void lumor_update_begin(shell::Invoke call);
void lumor_update_chunk(shell::Invoke call);
void lumor_update_install(shell::Invoke call);

// Speech.
void tts_available(shell::Invoke call);
void tts_speak(shell::Invoke call);
void tts_stop(shell::Invoke call);

// Shared sign-in.
void lumor_signin_state(shell::Invoke call);
void lumor_signin_mint(shell::Invoke call);
void lumor_signin_share(shell::Invoke call);
void lumor_signin_forget(shell::Invoke call);
void lumor_signin_forget_here(shell::Invoke call);

}  // namespace lumor::app
