// The platform's session hand-off address: the ticket and the path to continue to, both encoded.
#pragma once

#include <string>
#include <string_view>

namespace lumor::signin {

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hexadecimal).
std::string pct_encode(std::string_view text);

// The path, query and fragment of an address; always begins with exactly one "/".
std::string address_next_path(std::string_view address);

// PLATFORM_ORIGIN + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded next path.
std::string handoff_url(std::string_view ticket, std::string_view next_path);

}  // namespace lumor::signin
