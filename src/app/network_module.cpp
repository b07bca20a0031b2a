// The network module: the real HTTP client behind the command-line modes' requests.
#include <memory>

#include "src/app/network_entries.hpp"

namespace lumor::app::network {
namespace {

void* client_create(const http::ClientSettings& settings, std::string& error) {
    auto client = http::Client::create(settings);
    if (!client) {
        error = client.error();
        return nullptr;
    }
    return new http::Client(std::move(*client));
}

void client_free(void* client) { delete static_cast<http::Client*>(client); }

void* send(void* client, const http::Request& request, std::string& error) {
    auto response = static_cast<http::Client*>(client)->send(request);
    if (!response) {
        error = response.error();
        return nullptr;
    }
    return new http::Response(std::move(*response));
}

void response_free(void* response) { delete static_cast<http::Response*>(response); }

int status(const void* response) { return static_cast<const http::Response*>(response)->status(); }

const Headers& headers(const void* response) { return static_cast<const http::Response*>(response)->headers(); }

bool read_body(void* response, std::string& out) {
    auto body = static_cast<http::Response*>(response)->read_body();
    out = body ? std::move(*body) : std::move(body.error());
    return body.has_value();
}

bool json_request(std::string method, std::string url, const nlohmann::json& body, http::Request& out) {
    auto request = http::json_request(std::move(method), std::move(url), body);
    if (!request) return false;
    out = std::move(*request);
    return true;
}

bool is_sendable_header_value(std::string_view value) { return http::is_sendable_header_value(value); }

constexpr Entries ENTRIES{NETWORK_ENTRIES_VERSION, client_create, client_free, send, response_free, status,
                          headers, read_body, json_request, is_sendable_header_value};

}  // namespace
}  // namespace lumor::app::network

extern "C" __attribute__((visibility("default"))) const lumor::app::network::Entries* lumor_network_entries() {
    return &lumor::app::network::ENTRIES;
}
