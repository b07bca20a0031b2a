#include "platform/url/url.hpp"
#include "src/main/commands.hpp"
#include "src/main/start_address.hpp"

namespace lumor::app {

bool is_own_page(const shell::Window& window) {
    // The label is checked first: it needs no trip to the main thread.
    if (window.label() != "main") return false;
    const auto start = url::parse(START_ADDRESS);
    if (!start) return false;
    const auto current_text = window.current_url();
    if (!current_text) return false;
    const auto current = url::parse(*current_text);
    if (!current) return false;
    if (current->scheme() != "https") return false;
    // Port, credentials, path, query and fragment are not compared.
    if (current->has_host() != start->has_host()) return false;
    return current->hostname() == start->hostname();
}

}  // namespace lumor::app
