// The start-up thread: the application context is built on a thread with a fixed stack.
#pragma once

#include <cstddef>
#include <functional>

namespace lumor::app {

// The start-up thread's fixed stack: 8 MiB, not the default thread stack size.
inline constexpr std::size_t STARTUP_STACK_SIZE = 8 * 1024 * 1024;

// Runs `body` on a new thread with a stack of `stack_size` bytes and joins it at once. Answers 0,
// or the error number when the thread could not be created (then `body` has not run).
int run_on_startup_thread(const std::function<void()>& body, std::size_t stack_size = STARTUP_STACK_SIZE);

}  // namespace lumor::app
