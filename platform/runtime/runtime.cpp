#include "platform/runtime/runtime.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lumor::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// A queue of tasks served by threads. The fixed pool keeps `min_threads` for good; the elastic
// pool grows while every thread is busy (up to `max_threads`) and lets threads that sat idle for
// `idle_limit` end, so that jobs that wait do not hold each other up.
class Pool {
public:
    Pool(std::size_t min_threads, std::size_t max_threads, std::chrono::milliseconds idle_limit)
        : min_(min_threads), max_(max_threads), idle_limit_(idle_limit) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < min_; ++i) start_thread_locked();
    }

    void push(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        if (idle_ < queue_.size() && threads_ < max_) start_thread_locked();
        ready_.notify_one();
    }

private:
    void start_thread_locked() {
        ++threads_;
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woke = ready_.wait_for(lock, idle_limit_, [this] { return !queue_.empty(); });
            --idle_;
            if (!woke) {
                if (threads_ > min_) {
                    --threads_;
                    return;
                }
                continue;
            }
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A task that throws simply ends.
            }
            task = nullptr;   // its captures go before the lock is taken again
            lock.lock();
        }
    }

    const std::size_t min_, max_;
    const std::chrono::milliseconds idle_limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

// The pools live until the process ends: their threads may still be inside a task while exit()
// runs static destructors, so they are never destroyed.
Pool& worker_pool() {
    static Pool* pool = new Pool(std::max(2u, std::thread::hardware_concurrency()),
                                 std::max(2u, std::thread::hardware_concurrency()),
                                 std::chrono::hours(24));
    return *pool;
}

Pool& blocking_pool() {
    static Pool* pool = new Pool(0, 256, std::chrono::seconds(10));
    return *pool;
}

// The program's first thread runs the GTK main loop; it is the one that runs static initialisers.
const std::thread::id INITIAL_THREAD = std::this_thread::get_id();

// Set once the main loop has been seen running: from then on a default context that nobody owns
// means the loop has ended, and run_on_main stops waiting for it.
std::atomic<bool> loop_seen{false};

bool main_context_owned_here() {
    const bool owned = g_main_context_is_owner(g_main_context_default());
    if (owned) loop_seen.store(true, std::memory_order_relaxed);
    return owned;
}

void attach_to_main(GSourceFunc callback, gpointer data, GDestroyNotify release) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, callback, data, release);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

// One run_on_main hand-over, shared by the waiting caller and the main-loop callback.
struct Handover {
    enum class Phase { Pending, Running, Done, Abandoned };
    const std::function<void()>* fn;
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Pending;
};

}  // namespace

void spawn(std::function<void()> task) {
    if (task) worker_pool().push(std::move(task));
}

void spawn_blocking_raw(std::function<void()> job) {
    if (job) blocking_pool().push(std::move(job));
}

bool on_main_thread() {
    return main_context_owned_here() || std::this_thread::get_id() == INITIAL_THREAD;
}

void post_to_main(std::function<void()> fn) {
    if (!fn) return;
    auto* held = new std::function<void()>(std::move(fn));
    attach_to_main(
        [](gpointer data) -> gboolean {
            loop_seen.store(true, std::memory_order_relaxed);
            try {
                (*static_cast<std::function<void()>*>(data))();
            } catch (...) {
            }
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace detail {

bool run_on_main_raw(const std::function<void()>& fn) {
    if (on_main_thread()) {
        fn();
        return true;
    }
    auto* handover = new std::shared_ptr<Handover>(std::make_shared<Handover>());
    std::shared_ptr<Handover> mine = *handover;
    mine->fn = &fn;
    attach_to_main(
        [](gpointer data) -> gboolean {
            loop_seen.store(true, std::memory_order_relaxed);
            Handover& h = **static_cast<std::shared_ptr<Handover>*>(data);
            {
                std::lock_guard lock(h.mutex);
                if (h.phase != Handover::Phase::Pending) return G_SOURCE_REMOVE;
                h.phase = Handover::Phase::Running;
            }
            (*h.fn)();
            {
                std::lock_guard lock(h.mutex);
                h.phase = Handover::Phase::Done;
            }
            h.changed.notify_all();
            return G_SOURCE_REMOVE;
        },
        handover, [](gpointer data) { delete static_cast<std::shared_ptr<Handover>*>(data); });

    std::unique_lock lock(mine->mutex);
    for (;;) {
        if (mine->changed.wait_for(lock, std::chrono::milliseconds(50),
                                   [&] { return mine->phase == Handover::Phase::Done; })) {
            return true;
        }
        if (mine->phase != Handover::Phase::Pending) continue;   // running now: wait for its end
        // Nobody iterating the default context after the loop was seen means the loop has ended:
        // the call is abandoned and the callback, should it ever run, skips it.
        GMainContext* main_context = g_main_context_default();
        if (!g_main_context_acquire(main_context)) {
            loop_seen.store(true, std::memory_order_relaxed);
            continue;
        }
        g_main_context_release(main_context);
        if (loop_seen.load(std::memory_order_relaxed)) {
            mine->phase = Handover::Phase::Abandoned;
            return false;
        }
    }
}

}  // namespace detail
}  // namespace lumor::runtime
