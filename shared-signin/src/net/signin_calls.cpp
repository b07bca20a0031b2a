#include "shared-signin/src/net/signin_calls.hpp"

#include <optional>

#include "lumor/config.hpp"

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

// The answer's JSON value of a sent request.
Expected<nlohmann::json, ReplyError> answer(Expected<http::Response, ReplyError> response) {
    if (!response) return unexpected(response.error());
    return read_json_reply(*response);
}

const std::string* string_member(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

Expected<std::string, ReplyError> request_ticket(http::Client& client, std::string_view origin,
                                                 std::string_view access_token) {
    http::Header authorization{"Authorization", "Bearer " + std::string(access_token), /*sensitive=*/true};
    auto value = answer(post(client, origin, TICKET_PATH, {{"panel", TICKET_PANEL}}, std::move(authorization)));
    if (!value) return unexpected(value.error());
    const std::string* ticket = string_member(*value, "ticket");
    if (!ticket || ticket->size() < TICKET_MIN) return unexpected(ReplyError::BadReply);
    return *ticket;
}

Expected<ClientSession, ReplyError> create_client_session(http::Client& client, std::string_view origin,
                                                          std::string_view ticket) {
    auto value = answer(post(client, origin, CLIENT_SESSION_PATH, {{"ticket", ticket}}));
    if (!value) return unexpected(value.error());
    const auto user = value->is_object() ? value->find("user") : value->end();
    const std::string* user_id = value->is_object() && user != value->end() ? string_member(*user, "id") : nullptr;
    const std::string* token = string_member(*value, "token");
    const std::string* refresh = string_member(*value, "refreshToken");
    if (!user_id || user_id->empty() || !token || !refresh) return unexpected(ReplyError::BadReply);
    return ClientSession{*user_id, *token, *refresh};
}

Expected<RefreshedSession, ReplyError> refresh_session(http::Client& client, std::string_view origin,
                                                       std::string_view refresh_token) {
    auto value = answer(post(client, origin, REFRESH_PATH, {{"refreshToken", refresh_token}}));
    if (!value) return unexpected(value.error());
    const std::string* token = string_member(*value, "token");
    const std::string* refresh = string_member(*value, "refreshToken");
    if (!token || !refresh) return unexpected(ReplyError::BadReply);
    return RefreshedSession{*token, *refresh};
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
