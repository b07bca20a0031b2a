// Starting programs with arguments, never through a shell.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

// A started child whose end can be awaited with a time limit and which can be ended early. It is
// reaped in the background as soon as it ends; until then its pid cannot be reused, so ending it
// never signals a stranger.
class Child {
public:
    explicit Child(int pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const;
    // Waits at most `limit` for the end; true when it has ended.
    bool wait_for(std::chrono::milliseconds limit) const;
    // Kills it (SIGKILL) when still running and waits until it has been reaped.
    void end() const;
    // The exit status once ended (128+N when killed by signal N).
    int status() const;

private:
    friend Expected<std::shared_ptr<Child>> spawn_watched(const Command& cmd);
    // The reaper: waits for the end without reaping, then reaps and marks it ended in one step
    // under the lock, so `end` can never signal a pid that was already given back.
    void watch();

    const int pid_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool ended_ = false;
    int status_ = 0;
};

// Starts the program and answers a handle to it; the reaper is the only waiter for its pid.
Expected<std::shared_ptr<Child>> spawn_watched(const Command& cmd);

// Starts the program and waits at most `limit`; a child still running then is killed and reaped.
// The answer is its exit status, or a text when it could not start or had to be killed.
Expected<int> run_and_wait(const Command& cmd, std::chrono::milliseconds limit);

// The full path of `name` through PATH, empty when not found (no shell, no "which").
std::string find_in_path(const std::string& name);

}  // namespace lumor::process
