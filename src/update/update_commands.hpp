// The installer hand-over's commands, their progress events and the exit after an install.
#pragma once

#include "platform/shell/shell.hpp"
#include "src/update/download.hpp"

namespace lumor::update {

void lumor_update_begin(shell::Invoke call);
void lumor_update_chunk(shell::Invoke call);
void lumor_update_install(shell::Invoke call);

inline constexpr int EXIT_AFTER_INSTALL_DELAY_MS = 900;

// Sends "lumor://update-progress" to every listener of every page. False when it could not be
// sent (the payload could not be made or handed on); the chunk goes through either way.
bool emit_update_progress(shell::App& app, const UpdateProgress& progress);

// On a thread of its own: waits 900 ms, then ends the application with exit code 0, so the
// installer just started can replace the shell. When no thread can be made it ends it at once.
void exit_after_install(shell::App app);

}  // namespace lumor::update
