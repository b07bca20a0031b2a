// The sign-in commands and their blocking jobs. Each job builds its own sign-in context from the given
// sign-in directory, logs its one line and answers; they run on the run time's blocking pool.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/shell/shell.hpp"
#include "src/signin/shared_signin.hpp"

namespace lumor::signin {

void lumor_signin_state(shell::Invoke call);
void lumor_signin_mint(shell::Invoke call);
void lumor_signin_share(shell::Invoke call);
void lumor_signin_forget(shell::Invoke call);
void lumor_signin_forget_here(shell::Invoke call);

// Stores a shared record made from the page's access token (ticket, then client session).
Expected<bool, SigninError> mint_worker(const std::filesystem::path& signin_dir, const std::string& access);

// Stores a shared record made from a one-time ticket the page holds.
Expected<bool, SigninError> adopt_worker(const std::filesystem::path& signin_dir, const std::string& ticket);

// Sign-out everywhere; true when a record was removed. `written` gets the new marker value while
// the lock is still held.
Expected<bool, SigninError> forget_worker(const std::filesystem::path& signin_dir, const MarkerWritten& written = {});

// Whose sign-out the marker a forget writes is: this app's own, which its watcher must not act on
// (forget_here), or one to act on like a sign-out elsewhere (forget).
enum class OwnMarker { ActOn, TakeAsSeen };

// The common step of the two forget commands: false at once when shared sign-in is off, else
// forget_worker on the blocking pool; `done` gets its flag, or the code of its failure ("worker"
// when the job ended without an answer), and whether the marker it wrote was already taken as
// seen. `done` runs on a worker thread.
void run_blocking_signin(OwnMarker own, std::function<void(Expected<bool, SigninCode>, bool taken)> done);

}  // namespace lumor::signin
