#include "src/window/own_page.hpp"

#include "platform/url/url.hpp"

namespace lumor::window {

namespace {

// https, and the same host as START_ADDRESS as the URL parser writes both. Port, credentials,
// path, query and fragment are not compared.
bool https_on_start_host(std::string_view text) {
    const auto start = url::parse(START_ADDRESS);
    if (!start) return false;
    const auto address = url::parse(text);
    if (!address) return false;
    if (address->scheme() != "https") return false;
    if (address->has_host() != start->has_host()) return false;
    return address->hostname() == start->hostname();
}

}  // namespace

bool is_own_page_address(std::string_view label, std::string_view address) {
    return https_on_start_host(address) && label == "main";
}

bool is_own_page_frame(std::string_view frame_origin) { return https_on_start_host(frame_origin); }

bool is_own_page(const shell::Window& window) {
    // The label is checked first: it needs no trip to the main thread.
    if (window.label() != "main") return false;
    const auto current = window.current_url();
    return current && is_own_page_address("main", *current);
}

bool is_own_page(const shell::Invoke& call) { return is_own_page_frame(call.frame_origin) && is_own_page(call.window); }

}  // namespace lumor::window
