// The URL record behind `Url`: its serialization plus where each component sits in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"

namespace lumor::url {

struct Url::Record {
    static constexpr uint32_t NONE = UINT32_MAX;

    std::string href;
    std::string scheme;
    // Components as [begin, end) offsets into href.
    uint32_t username_begin = 0, username_end = 0;
    uint32_t password_begin = 0, password_end = 0;
    uint32_t host_begin = 0, host_end = 0;  // serialized host
    uint32_t path_begin = 0, path_end = 0;
    uint32_t query_begin = NONE;     // just after "?", or NONE when the query is null
    uint32_t fragment_begin = NONE;  // just after "#", or NONE when the fragment is null
    int32_t port = -1;               // -1 when null
    bool host_present = false;
    bool opaque_path = false;
    bool special = false;

    std::string_view part(uint32_t b, uint32_t e) const { return std::string_view(href).substr(b, e - b); }
    std::string_view username() const { return part(username_begin, username_end); }
    std::string_view password() const { return part(password_begin, password_end); }
    std::string_view host() const { return part(host_begin, host_end); }
    std::string_view path() const { return part(path_begin, path_end); }
    std::string_view query() const {  // empty when null; see query_begin
        if (query_begin == NONE) return {};
        return part(query_begin, fragment_begin == NONE ? static_cast<uint32_t>(href.size()) : fragment_begin - 1);
    }
    std::string_view fragment() const {
        if (fragment_begin == NONE) return {};
        return part(fragment_begin, static_cast<uint32_t>(href.size()));
    }
};

}  // namespace lumor::url

namespace lumor::url::detail {

// The path a special URL gets when `input` is parsed from the path start state with a state
// override (as the pathname setter does): dot segments resolved, the path percent-encode set applied.
std::string serialize_path_override(std::string_view input);

}  // namespace lumor::url::detail
