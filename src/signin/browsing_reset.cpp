#include "src/signin/browsing_reset.hpp"

#include <utility>

#include "platform/url/url.hpp"

namespace lumor::signin {

bool clear_browsing_data_and_load(shell::Window window, const std::string& address) {
    auto parsed = url::parse(address);
    std::string target = parsed ? parsed->href() : std::string();
    shell::Window navigated = window;
    // The load waits for the clearing: a page loaded before the engine finished could still send
    // the old cookies.
    const shell::OpResult asked = window.clear_website_data([navigated, target = std::move(target)](bool) mutable {
        if (!target.empty()) (void)navigated.navigate(target);
    });
    return static_cast<bool>(asked);
}

}  // namespace lumor::signin
