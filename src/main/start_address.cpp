// Kept apart from the rest of start-up: the URL parser (and ICU under it) is needed only by the
// desktop, never by the command-line modes that share the argument check.
#include "platform/url/url.hpp"
#include "src/main/start_address.hpp"
#include "src/main/startup.hpp"

namespace lumor::app {

std::string configured_start_address(const std::vector<std::string>& args) {
    if (args.size() < 2) return START_ADDRESS;
    const std::string& candidate = args[1];
    auto given = url::parse(candidate);
    auto built_in = url::parse(START_ADDRESS);
    if (!given || !built_in) return START_ADDRESS;
    if (given->scheme() != "https" || !given->has_host()) return START_ADDRESS;
    if (given->hostname() != built_in->hostname()) return START_ADDRESS;
    return candidate;
}

}  // namespace lumor::app
