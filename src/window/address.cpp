#include "src/window/address.hpp"

#include "platform/url/url.hpp"

namespace lumor::window {

bool begins_with_http(const std::string& address) {
    if (address.size() < 4) return false;
    static constexpr char HTTP[] = "http";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != HTTP[i]) return false;
    }
    return true;
}

std::optional<std::string> host_of(const std::string& address) {
    auto parsed = url::parse(address);
    if (!parsed || !parsed->has_host()) return std::nullopt;
    return parsed->hostname();
}

}  // namespace lumor::window
