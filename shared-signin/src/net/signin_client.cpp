#include "shared-signin/src/net/signin_client.hpp"

namespace lumor::signin {

http::ClientSettings signin_client_settings() {
    http::ClientSettings settings;
    settings.user_agent = SIGNIN_USER_AGENT;
    settings.connect_timeout = SIGNIN_CONNECT_TIMEOUT;
    settings.head_timeout = SIGNIN_HEAD_TIMEOUT;
    settings.body_timeout = SIGNIN_BODY_TIMEOUT;
    return settings;
}

http::ClientSettings fallback_client_settings() {
    http::ClientSettings settings;
    settings.head_timeout = FALLBACK_TIMEOUT;
    settings.body_timeout = FALLBACK_TIMEOUT;
    return settings;
}

http::Client signin_http_client() {
    if (auto client = http::Client::create(signin_client_settings())) return std::move(*client);
    if (auto client = http::Client::create(fallback_client_settings())) return std::move(*client);
    return http::Client::unusable("no HTTP client could be made");
}

}  // namespace lumor::signin
