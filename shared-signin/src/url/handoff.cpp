#include "shared-signin/src/url/handoff.hpp"

#include "lumor/config.hpp"
#include "platform/base/white_space.hpp"

namespace lumor::signin {

std::string pct_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    return out;
}

std::string address_next_path(std::string_view address) {
    std::string_view rest = base::trim_white_space(address);
    if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    const auto start = rest.find_first_of("/?#");
    std::string path;
    if (start == std::string_view::npos) {
        path = "/";
    } else if (rest[start] == '/') {
        path = rest.substr(start);
    } else {
        path = "/";
        path += rest.substr(start);
    }
    const auto first_kept = path.find_first_not_of('/');
    // Keep exactly one of the leading slashes.
    const auto slashes = first_kept == std::string::npos ? path.size() : first_kept;
    path.erase(0, slashes - 1);
    return path;
}

std::string handoff_url(std::string_view ticket, std::string_view next_path) {
    std::string url = config::PLATFORM_ORIGIN;
    url += "/api/sso/session?ticket=";
    url += pct_encode(ticket);
    url += "&next=";
    url += pct_encode(next_path);
    return url;
}

}  // namespace lumor::signin
