#include "shared-signin/src/net/reply.hpp"

#include "shared-signin/src/json_text.hpp"

namespace lumor::signin {

const char* reply_error_name(ReplyError error) {
    switch (error) {
        case ReplyError::Refused: return "refused";
        case ReplyError::Unavailable: return "unavailable";
        case ReplyError::BadReply: return "bad-reply";
    }
    return "unavailable";
}

Expected<std::string, ReplyError> read_json_reply(http::Response& response) {
    const int status = response.status();
    if (status == 401 || status == 403) return unexpected(ReplyError::Refused);
    if (status < 200 || status > 299) return unexpected(ReplyError::Unavailable);
    auto body = response.read_body();
    if (!body) return unexpected(ReplyError::BadReply);
    // One value with JSON white space around it, UTF-8 throughout; its members are judged by the
    // call that uses them.
    if (!is_one_json_value(*body)) return unexpected(ReplyError::BadReply);
    return std::move(*body);
}

}  // namespace lumor::signin
