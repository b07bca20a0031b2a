#include "shared-signin/src/net/signin_calls.hpp"

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "lumor/config.hpp"
#include "shared-signin/src/json_text.hpp"

namespace lumor::signin {
namespace {

// POST of the compact body to origin + path and the answer's head; Unavailable when it cannot be
// sent (a text that is not UTF-8, a header value with a line break) or is not answered in time.
Expected<http::Response, ReplyError> post(http::Client& client, std::string_view origin, const char* path,
                                          const nlohmann::json& body, std::optional<http::Header> extra = {}) {
    auto request = http::json_request("POST", std::string(origin) + path, body);
    if (!request) return unexpected(ReplyError::Unavailable);
    if (extra) request->headers.push_back(std::move(*extra));
    auto response = client.send(*request);
    if (!response) return unexpected(ReplyError::Unavailable);
    return std::move(*response);
}

using Members = std::map<std::string, std::string_view, std::less<>>;

// The used members of the answer's JSON object; a value that is not an object has none.
Expected<Members, ReplyError> answer(Expected<http::Response, ReplyError> response, std::string& body,
                                     std::initializer_list<std::string_view> used) {
    if (!response) return unexpected(response.error());
    auto read = read_json_reply(*response);
    if (!read) return unexpected(read.error());
    body = std::move(*read);
    auto members = used_members(body, used);
    if (!members) return unexpected(ReplyError::BadReply);
    return std::move(*members);
}

// The text of a member that must be a JSON string.
std::optional<std::string> string_member(const Members& members, std::string_view key) {
    const auto it = members.find(key);
    if (it == members.end()) return std::nullopt;
    return json_string_value(it->second);
}

}  // namespace

Expected<std::string, ReplyError> request_ticket(http::Client& client, std::string_view origin,
                                                 std::string_view access_token) {
    http::Header authorization{"Authorization", "Bearer " + std::string(access_token), /*sensitive=*/true};
    std::string body;
    auto members =
        answer(post(client, origin, TICKET_PATH, {{"panel", TICKET_PANEL}}, std::move(authorization)), body, {"ticket"});
    if (!members) return unexpected(members.error());
    auto ticket = string_member(*members, "ticket");
    if (!ticket || ticket->size() < TICKET_MIN) return unexpected(ReplyError::BadReply);
    return std::move(*ticket);
}

Expected<ClientSession, ReplyError> create_client_session(http::Client& client, std::string_view origin,
                                                          std::string_view ticket) {
    std::string body;
    auto members =
        answer(post(client, origin, CLIENT_SESSION_PATH, {{"ticket", ticket}}), body, {"user", "token", "refreshToken"});
    if (!members) return unexpected(members.error());
    const auto user = members->find("user");
    std::optional<Members> user_members;
    if (user != members->end()) user_members = used_members(user->second, {"id"});
    auto user_id = user_members ? string_member(*user_members, "id") : std::nullopt;
    auto token = string_member(*members, "token");
    auto refresh = string_member(*members, "refreshToken");
    if (!user_id || user_id->empty() || !token || !refresh) return unexpected(ReplyError::BadReply);
    return ClientSession{std::move(*user_id), std::move(*token), std::move(*refresh)};
}

Expected<RefreshedSession, ReplyError> refresh_session(http::Client& client, std::string_view origin,
                                                       std::string_view refresh_token) {
    std::string body;
    auto members = answer(post(client, origin, REFRESH_PATH, {{"refreshToken", refresh_token}}), body,
                          {"token", "refreshToken"});
    if (!members) return unexpected(members.error());
    auto token = string_member(*members, "token");
    auto refresh = string_member(*members, "refreshToken");
    if (!token || !refresh) return unexpected(ReplyError::BadReply);
    return RefreshedSession{std::move(*token), std::move(*refresh)};
}

void logout_everywhere(http::Client& client, std::string_view origin, std::string_view refresh_token) {
    // The answer is dropped unread; every failure is ignored alike.
    (void)post(client, origin, LOGOUT_PATH, {{"everywhere", true}, {"refreshToken", refresh_token}});
}

Expected<std::string, ReplyError> request_ticket(http::Client& client, std::string_view access_token) {
    return request_ticket(client, config::PLATFORM_ORIGIN, access_token);
}

Expected<ClientSession, ReplyError> create_client_session(http::Client& client, std::string_view ticket) {
    return create_client_session(client, config::PLATFORM_ORIGIN, ticket);
}

Expected<RefreshedSession, ReplyError> refresh_session(http::Client& client, std::string_view refresh_token) {
    return refresh_session(client, config::PLATFORM_ORIGIN, refresh_token);
}

void logout_everywhere(http::Client& client, std::string_view refresh_token) {
    logout_everywhere(client, config::PLATFORM_ORIGIN, refresh_token);
}

}  // namespace lumor::signin
