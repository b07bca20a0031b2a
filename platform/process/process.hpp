// Starting programs with arguments, never through a shell.
#pragma once

#include <string>
#include <vector>

#include "platform/base/expected.hpp"

namespace lumor::process {

// "<description> (os error N)", the one place a system error becomes text.
std::string os_error_text(int err);

enum class Output { Null, Inherit };

struct Command {
    std::string program;              // a path, or a bare name looked up in PATH
    std::vector<std::string> args;    // argv[1..]
    Output output = Output::Null;     // stdout and stderr; stdin is inherited
};

// Starts the program and does not wait; the child is reaped when it ends.
Expected<void> spawn_detached(const Command& cmd);

// Starts the program and waits; the answer is its exit status (128+N when killed by signal N).
Expected<int> run_and_wait(const Command& cmd);

// The full path of `name` through PATH, empty when not found (no shell, no "which").
std::string find_in_path(const std::string& name);

}  // namespace lumor::process
