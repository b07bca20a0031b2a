// The HTTP client of the platform's sign-in calls.
#pragma once

#include <chrono>

#include "platform/http/http_client.hpp"

namespace lumor::signin {

inline constexpr char SIGNIN_USER_AGENT[] = "LumorDesktop-Signin/0.1.0";
inline constexpr std::chrono::seconds SIGNIN_CONNECT_TIMEOUT{4};
inline constexpr std::chrono::seconds SIGNIN_HEAD_TIMEOUT{8};
inline constexpr std::chrono::seconds SIGNIN_BODY_TIMEOUT{8};
inline constexpr std::chrono::seconds FALLBACK_TIMEOUT{30};

// The settings of the sign-in client.
http::ClientSettings signin_client_settings();

// The settings of the client used when the sign-in client cannot be built.
http::ClientSettings fallback_client_settings();

// The sign-in client; the fallback client when that cannot be built; a client whose every
// request fails (Unavailable) when not even that can be built.
http::Client signin_http_client();

}  // namespace lumor::signin
