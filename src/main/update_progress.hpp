// The payload of the event "lumor://update-progress".
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace lumor::app {

inline constexpr const char* UPDATE_PROGRESS_EVENT = "lumor://update-progress";

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::int32_t percent = -1;   // -1 when total is 0, else rounded, at most 100
};

// received / total * 100, halves away from zero, capped at 100; -1 when total is 0.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);

// The members in the order received, total, percent.
nlohmann::ordered_json to_json(const UpdateProgress& progress);

}  // namespace lumor::app
