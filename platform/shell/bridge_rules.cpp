/*
 * Sorts a request by host, method and origin, and takes its parts to checked values: the host of
 * an address, the command of a path, the bytes of a body held as code units. The functions keep no
 * state and stand alone, except that command_from_path uses percent_decode, which uses hex_value.
 * Malformed input shows only in the return value (nullopt, false or an empty view), so a caller
 * has to test it before going on.
 */
#include "platform/shell/bridge_rules.hpp"

#include <nlohmann/json.hpp>

namespace lumor::shell {

// The host is judged first, so a wrong method on a foreign host gives UnknownHost, not
// RefusedMethod.
RequestKind classify_request(const RequestShape& shape) {
    if (shape.host == LOCAL_HOST) return shape.method == "GET" ? RequestKind::LocalContent : RequestKind::RefusedMethod;
    if (shape.host != BRIDGE_HOST) return RequestKind::UnknownHost;
    // Engine facts: the handler sees every request before any CORS decision, and only calls
    // made in cors mode carry an Origin the page cannot write. Everything else is refused here.
    if (shape.method != "POST") return RequestKind::RefusedMethod;
    if (!shape.origin || shape.origin->empty()) return RequestKind::RefusedNoOrigin;
    return RequestKind::Call;
}

// The result is a view into `uri` and lives no longer than that text. A port stays part of it, and
// the scheme must match in case.
std::string_view scheme_host(std::string_view uri) {
    const std::string prefix = std::string(SCHEME) + "://";
    if (!uri.starts_with(prefix)) return {};
    uri.remove_prefix(prefix.size());
    const auto end = uri.find_first_of("/?#");
    return uri.substr(0, end);
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A digit past the end counts as -1, so a text ending in "%4" is refused without reading
        // beyond it. "%2F" gives 2 * 16 + 15 = 47, a slash.
        const int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::optional<std::string> command_from_path(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    auto out = percent_decode(path);
    // A path of "/" alone names no command and is refused like a bad escape.
    if (!out || out->empty()) return std::nullopt;
    return out;
}

bool valid_call_id(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> bytes_from_code_units(const char16_t* units, std::size_t length) {
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (units[i] > 0xFF) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(units[i]);
    }
    return out;
}

bool json_nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;   // the escaped character, whatever it is
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With max_depth 1, "[1]" passes and "[[1]]" fails at its second bracket.
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::string json_string(std::string_view text) {
    // With `replace`, invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace lumor::shell
