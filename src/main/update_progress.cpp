/*
 * Computes the download progress and writes it as JSON with its members in a fixed order.
 */
#include "src/main/update_progress.hpp"

#include <cmath>

namespace lumor::app {

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return -1;
    // 1 of 8 is 12.5 and gives 13; 199 of 200 already gives 100, so 100 does not prove completion.
    const double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    // Capped before the cast, so a received count far above total cannot overflow the integer.
    return percent >= 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
    return {received, total, update_percent(received, total)};
}

nlohmann::ordered_json to_json(const UpdateProgress& progress) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["received"] = progress.received;
    j["total"] = progress.total;
    j["percent"] = progress.percent;
    return j;
}

}  // namespace lumor::app
