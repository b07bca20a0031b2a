// The template part of runtime.hpp: run_on_main over one type-erased hand-over to the main loop.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>

namespace lumor::runtime {
namespace detail {

// Runs `fn` on the main thread and waits until it has run. False when it did not run because the
// main loop is gone. `fn` must not throw (run_on_main wraps it).
bool run_on_main_raw(const std::function<void()>& fn);

}  // namespace detail

template <class F, class R>
std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> run_on_main(F fn) {
    if constexpr (std::is_void_v<R>) {
        bool finished = false;
        const bool ran = detail::run_on_main_raw([&fn, &finished]() {
            try {
                fn();
                finished = true;
            } catch (...) {
            }
        });
        if (!ran || !finished) return std::nullopt;
        return true;
    } else {
        std::optional<R> result;
        detail::run_on_main_raw([&fn, &result]() {
            try {
                result.emplace(fn());
            } catch (...) {
            }
        });
        return result;
    }
}

}  // namespace lumor::runtime
