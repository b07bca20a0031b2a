// How an answer of the platform's sign-in endpoints is classified and read.
#pragma once

#include <string>

#include "platform/base/expected.hpp"
#include "platform/http/http_client.hpp"

namespace lumor::signin {

enum class ReplyError {
    Refused,      // 401 or 403
    Unavailable,  // not sent, not answered in time, or any other status outside 200-299
    BadReply,     // 2xx, but the body was not read in time, is not JSON or breaks the call's rule
};

// A fixed lower-case word for the kind, for tests and for callers that need one.
const char* reply_error_name(ReplyError error);

// 401/403 → Refused and other non-2xx → Unavailable, body not read; otherwise the whole body
// within the body time-out counted from now, when it is one JSON value (read by the grammar, so
// that members no call uses are never judged: see used_members).
Expected<std::string, ReplyError> read_json_reply(http::Response& response);

}  // namespace lumor::signin
