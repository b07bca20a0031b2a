#include "shared-signin/src/net/reply.hpp"

#include "shared-signin/src/shared_record.hpp"

namespace lumor::signin {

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
