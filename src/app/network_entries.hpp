// The entries of the network module, the one part of the program that links libcurl (and through it
// OpenSSL, nghttp2, Kerberos and the rest). The command-line modes load it only when a request is
// actually sent, so that a query of the sign-in state never pays for loading those libraries.
//
// Each side keeps its own http::Client: the module's is the real one, the program's hands every
// request to it. Only plain types of platform/http/http_client.hpp cross; clients and responses
// travel as opaque handles owned by the module.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/http_client.hpp"

namespace lumor::app::network {

inline constexpr char NETWORK_MODULE[] = "lumor-corvanta-network.so";
inline constexpr char NETWORK_ENTRIES[] = "lumor_network_entries";
// Raised whenever the table below changes, so that a stale module is refused, never called.
inline constexpr int NETWORK_ENTRIES_VERSION = 1;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Entries {
    int version;
    // A client, or null with the reason in `error`.
    void* (*client_create)(const http::ClientSettings& settings, std::string& error);
    void (*client_free)(void* client);
    // The answer's head, or null with the reason in `error`.
    void* (*send)(void* client, const http::Request& request, std::string& error);
    void (*response_free)(void* response);
    int (*status)(const void* response);
    const Headers& (*headers)(const void* response);
    // True with the body in `out`, or false with the reason there.
    bool (*read_body)(void* response, std::string& out);
    // False when the body cannot be written as JSON text.
    bool (*json_request)(std::string method, std::string url, const nlohmann::json& body, http::Request& out);
    bool (*is_sendable_header_value)(std::string_view value);
};

}  // namespace lumor::app::network
