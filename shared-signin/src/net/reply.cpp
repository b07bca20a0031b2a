#include "shared-signin/src/net/reply.hpp"

namespace lumor::signin {
namespace {

// The JSON library ends its input at a NUL byte and skips a leading byte order mark; neither is
// JSON white space, so a body holding one is not a single JSON value.
bool is_plain_json_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
}

}  // namespace

const char* reply_error_name(ReplyError error) {
    switch (error) {
        case ReplyError::Refused: return "refused";
        case ReplyError::Unavailable: return "unavailable";
        case ReplyError::BadReply: return "bad-reply";
    }
    return "unavailable";
}

Expected<nlohmann::json, ReplyError> read_json_reply(http::Response& response) {
    const int status = response.status();
    if (status == 401 || status == 403) return unexpected(ReplyError::Refused);
    if (status < 200 || status > 299) return unexpected(ReplyError::Unavailable);
    auto body = response.read_body();
    if (!body) return unexpected(ReplyError::BadReply);
    // One value with JSON white space around it; invalid UTF-8 in a string is not JSON either.
    if (!is_plain_json_text(*body)) return unexpected(ReplyError::BadReply);
    nlohmann::json value = nlohmann::json::parse(*body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return unexpected(ReplyError::BadReply);
    return value;
}

}  // namespace lumor::signin
