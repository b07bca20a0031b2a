// The host parser and serializer: domains (UTS 46 by ICU), IPv4, IPv6, opaque and empty hosts.
#pragma once

#include <string>
#include <string_view>

namespace lumor::url::detail {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct ParsedHost {
    bool ok = false;
    HostKind kind = HostKind::Empty;
    std::string serialized;   // the host serializer's output
    const char* reason = "";  // why it failed
};

// `is_opaque` is true for URLs whose scheme is not special.
ParsedHost parse_host(std::string_view input, bool is_opaque);

// The domain parser with beStrict false: a lower-case ASCII domain, or failure (empty result).
bool domain_to_ascii(std::string_view domain_utf8, std::string& out, const char*& reason);

bool ends_in_a_number(std::string_view ascii_domain);

}  // namespace lumor::url::detail
