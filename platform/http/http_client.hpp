// A blocking HTTP client over TLS (libcurl with OpenSSL). One client keeps its connections
// between calls, so consecutive requests to one host share one TLS connection. A client is used
// by one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/expected.hpp"

namespace lumor::http {

struct ClientSettings {
    std::string user_agent;                                   // empty: no User-Agent header of our own
    std::optional<std::chrono::milliseconds> connect_timeout;  // none: libcurl's own
    // From sending the request until the final answer's status and headers have arrived.
    std::chrono::milliseconds head_timeout{30'000};
    // From the start of Response::read_body until the whole body has arrived.
    std::chrono::milliseconds body_timeout{30'000};
    // Redirects are followed only within the origin of the request (same scheme, host and port),
    // so that nothing a request carries goes elsewhere; any other redirect is answered as it is.
    int max_redirects = 10;
};

struct Header {
    std::string name;
    std::string value;
    bool sensitive = false;  // never shown in any diagnostic
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;
};

// A request whose body is `body` written compactly, with Content-Type application/json. Object
// members are written in ascending byte order of their keys. None when the value holds text
// that is not UTF-8.
std::optional<Request> json_request(std::string method, std::string url, const nlohmann::json& body);

// True when `value` can stand in a header: no control character other than a tab.
bool is_sendable_header_value(std::string_view value);

class Response;

class Client {
public:
    // A client with these settings, or the reason it could not be made.
    static Expected<Client> create(const ClientSettings& settings);
    // A client whose every request fails; for when not even a plain client can be made.
    static Client unusable(std::string reason);

    // Sends the request and waits for the answer's status and headers (the body is read later
    // with Response::read_body). A header that cannot be sent fails before anything is sent.
    // Failure texts never hold a header value or a body.
    Expected<Response> send(const Request& request);

    const ClientSettings& settings() const;

    struct Impl;

private:
    explicit Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

class Response {
public:
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    int status() const;
    // Names in lower case, values without surrounding blanks, in the order received.
    const std::vector<std::pair<std::string, std::string>>& headers() const;
    std::optional<std::string> header(std::string_view name) const;

    // The rest of the body, within the client's body time-out counted from this call.
    Expected<std::string> read_body();

    struct Transfer;

private:
    friend class Client;
    Response(std::shared_ptr<Client::Impl> client, std::unique_ptr<Transfer> transfer);
    std::shared_ptr<Client::Impl> client_;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace lumor::http
