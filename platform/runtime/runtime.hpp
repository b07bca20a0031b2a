// The asynchronous run time: a worker pool for command tasks, a blocking pool for jobs that wait
// (locks, the secret store, HTTPS), and a way to run work on the GTK main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumor::runtime {

// Starts a task on the worker pool. Nothing keeps a handle to it; an exception it throws is
// caught and dropped (the task simply ends).
void spawn(std::function<void()> task);

// Runs `job` on the blocking pool. When it finishes, `done` runs on the worker pool with the job's
// value, or with nullopt when the job ended without an answer (it threw, or the pool stopped).
// The calling worker is never blocked while the job runs.
void spawn_blocking_raw(std::function<void()> job);

template <class T>
void spawn_blocking(std::function<T()> job, std::function<void(std::optional<T>)> done) {
    auto shared_done = std::make_shared<std::function<void(std::optional<T>)>>(std::move(done));
    spawn_blocking_raw([job = std::move(job), shared_done]() mutable {
        std::optional<T> result;
        try {
            result.emplace(job());
        } catch (...) {
        }
        spawn([shared_done, result = std::move(result)]() mutable { (*shared_done)(std::move(result)); });
    });
}

// True on the thread that runs the GTK main loop.
bool on_main_thread();

// Queues `fn` on the main thread's loop and returns at once.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for its value. Called on the main thread it runs `fn`
// directly. nullopt when `fn` threw or the main loop is gone.
template <class F, class R = std::invoke_result_t<F>>
std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> run_on_main(F fn);

}  // namespace lumor::runtime

#include "platform/runtime/runtime_impl.hpp"
