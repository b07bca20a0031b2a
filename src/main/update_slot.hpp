// The state of the one installer download in progress, behind one lock with a broken mark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/expected.hpp"

namespace lumor::app {

inline constexpr const char* STATE_POISONED = "state poisoned";

class UpdateSlot {
public:
    struct Fields {
        std::optional<std::filesystem::path> path;   // the file of the last begin; absent until then
        std::uint64_t total = 0;                     // announced size, 0: not announced
        std::uint64_t received = 0;                  // bytes appended since the last begin
        std::optional<std::vector<std::uint8_t>> signature;   // the publisher's, given with begin
    };

    // Runs `fn(Fields&)` under the lock and answers its (non-void) result. When the lock is
    // marked broken, `fn` does not run and the answer is "state poisoned". An exception escaping
    // `fn` marks the lock broken for good and travels on to the caller.
    template <class F, class R = std::invoke_result_t<F, Fields&>>
    Expected<R, std::string> with_lock(F&& fn) {
        static_assert(!std::is_void_v<R>, "the locked section answers a value");
        std::lock_guard<std::mutex> guard(mutex_);
        if (broken_) return unexpected(std::string(STATE_POISONED));
        try {
            return Expected<R, std::string>(fn(fields_));
        } catch (...) {
            broken_ = true;
            throw;
        }
    }

    bool poisoned() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return broken_;
    }

private:
    mutable std::mutex mutex_;
    bool broken_ = false;
    Fields fields_;
};

}  // namespace lumor::app
