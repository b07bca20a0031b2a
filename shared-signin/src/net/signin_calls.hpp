// The four blocking calls to the platform's sign-in endpoints. Each addresses PLATFORM_ORIGIN
// (or the origin given) followed by its path, with a compact JSON body in ascending key order.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"
#include "platform/http/http_client.hpp"
#include "shared-signin/src/net/reply.hpp"

namespace lumor::signin {

inline constexpr char TICKET_PATH[] = "/api/sso/ticket";
inline constexpr char CLIENT_SESSION_PATH[] = "/api/sso/client-session";
inline constexpr char REFRESH_PATH[] = "/api/auth/refresh";
inline constexpr char LOGOUT_PATH[] = "/api/auth/logout";
inline constexpr char TICKET_PANEL[] = "dovi-desktop";
inline constexpr std::size_t TICKET_MIN = 16;

struct ClientSession {
    std::string user_id;
    std::string access_token;
    std::string refresh_token;
};

struct RefreshedSession {
    std::string access_token;
    std::string refresh_token;
};

// The one-time ticket for an access token (Authorization: Bearer, the only call with it).
Expected<std::string, ReplyError> request_ticket(http::Client& client, std::string_view access_token);

// The client session a ticket stands for.
Expected<ClientSession, ReplyError> create_client_session(http::Client& client, std::string_view ticket);

// A new access token and refresh token for a refresh token.
Expected<RefreshedSession, ReplyError> refresh_session(http::Client& client, std::string_view refresh_token);

// Ends every session of the refresh token; every failure is ignored.
void logout_everywhere(http::Client& client, std::string_view refresh_token);

// The same calls against another origin (scheme, host and optional port, no trailing slash);
// the stand-in platform of the tests lives on a loopback port.
Expected<std::string, ReplyError> request_ticket(http::Client& client, std::string_view origin,
                                                 std::string_view access_token);
Expected<ClientSession, ReplyError> create_client_session(http::Client& client, std::string_view origin,
                                                          std::string_view ticket);
Expected<RefreshedSession, ReplyError> refresh_session(http::Client& client, std::string_view origin,
                                                       std::string_view refresh_token);
void logout_everywhere(http::Client& client, std::string_view origin, std::string_view refresh_token);

}  // namespace lumor::signin
