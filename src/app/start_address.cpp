// Kept apart from the rest of start-up: the URL parser (and ICU under it) is needed only by the
// desktop, never by the command-line modes that share the argument check.
#include "src/app/start_address.hpp"

#include "platform/url/url.hpp"
#include "src/window/own_page.hpp"

namespace lumor::app {

using window::START_ADDRESS;

bool parser_cleans(std::string_view text) {
    const auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    if (!text.empty() && (c0_or_space(text.front()) || c0_or_space(text.back()))) return true;
    return text.find_first_of("\t\n\r") != std::string_view::npos;
}

std::string configured_start_address(const std::vector<std::string>& args) {
    if (args.size() < 2) return START_ADDRESS;
    const std::string& candidate = args[1];
    auto given = url::parse(candidate);
    auto built_in = url::parse(START_ADDRESS);
    if (!given || !built_in) return START_ADDRESS;
    if (given->scheme() != "https" || !given->has_host()) return START_ADDRESS;
    if (given->hostname() != built_in->hostname()) return START_ADDRESS;
    // Whatever reads the address later (the window, the permission policy, the "http" test) must
    // see what was checked here: one that only parsed after the parser's clean-up is handed on as
    // the parser wrote it. A clean one stays exactly as given, capitals included.
    if (parser_cleans(candidate)) return given->href();
    return candidate;
}

}  // namespace lumor::app
