// The pure rules of the command bridge and the local content scheme: what a request to the
// shell's scheme is, how a command name travels in its path, and the shapes of the answers.
// No GTK or WebKit here, so the rules can be tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumor::shell {

// The shell's own URI scheme. Local content lives on one host of it, the command bridge on
// another: a call from the local page is then cross-origin, so the engine puts an Origin header
// on it like on every other call (it leaves the header out of same-origin requests).
inline constexpr std::string_view SCHEME = "lumor";
inline constexpr std::string_view LOCAL_HOST = "localhost";
inline constexpr std::string_view BRIDGE_HOST = "ipc";
inline constexpr std::string_view LOCAL_ORIGIN = "lumor://localhost";
inline constexpr std::string_view BRIDGE_BASE = "lumor://ipc/";
// The request header that names the call's body (sent beside the request, see bridge.cpp).
inline constexpr std::string_view CALL_ID_HEADER = "X-Lumor-Call";
// The request header that carries a small JSON body, percent-encoded (no message needed).
inline constexpr std::string_view ARGS_HEADER = "X-Lumor-Args";
// The request header that names the command, percent-encoded: a path cannot carry "." or "..".
inline constexpr std::string_view COMMAND_HEADER = "X-Lumor-Command";
// The script message handler that carries the other call bodies when the web process extension
// is missing.
inline constexpr std::string_view BODY_CHANNEL = "lumorCallBody";

enum class RequestKind {
    LocalContent,      // GET of local content
    Call,              // a command call: POST with an Origin header to the bridge host
    RefusedMethod,     // the bridge host answers POST only; local content GET only
    RefusedNoOrigin,   // no Origin header: a no-cors fetch, an <img>, a navigation, a form
    UnknownHost,
};

struct RequestShape {
    std::string_view host;                 // as the engine wrote it (lower case)
    std::string_view method;               // empty when the engine gave none
    std::optional<std::string_view> origin;
};

RequestKind classify_request(const RequestShape& shape);

// The host of an address of the shell's scheme ("lumor://ipc/x" gives "ipc"); empty when the
// address is not of the scheme.
std::string_view scheme_host(std::string_view uri);

// Percent-decoding of every "%XX"; nullopt for a broken escape.
std::optional<std::string> percent_decode(std::string_view text);

// The command name of a bridge path: the path without its leading "/", percent-decoded (an empty
// path names the empty command). Nullopt for a broken escape ("%" not followed by two hex digits).
std::optional<std::string> command_from_path(std::string_view path);

// A call id as the global script interface makes it: 32 lower-case hex digits.
bool valid_call_id(std::string_view id);

// Raw bytes as the body channel carries them: the page's windows-1252 decoding of the bytes (one
// character per byte, a bijection), here as its UTF-16 code units. Nullopt when a unit is no
// character of that decoding (0x80 to 0x9F other than 0x81, 0x8D, 0x8F, 0x90, 0x9D; anything
// above 0xFF outside the index).
std::optional<std::vector<std::uint8_t>> bytes_from_code_units(const char16_t* units, std::size_t length);

// Raw bytes as the body channel carries them when the page's engine can write base64: the
// standard alphabet with its padding, no white space, and the bits the padding leaves over zero
// (one text per byte string). Nullopt for any other text.
std::optional<std::vector<std::uint8_t>> bytes_from_base64(std::string_view text);
// The same text as its UTF-16 code units.
std::optional<std::vector<std::uint8_t>> bytes_from_base64(std::u16string_view units);

// Bodies nest at most this deep: deeper JSON would exhaust the stack of whatever walks it.
inline constexpr std::size_t MAX_BODY_DEPTH = 256;

// True when the arrays and objects of a JSON text nest at most `max_depth` deep (brackets inside
// strings do not count). Says nothing else about the text's validity.
bool json_nesting_within(std::string_view text, std::size_t max_depth);

// A call's JSON body read from its text: exactly what the JSON library's strict parser gives, or
// nullopt where it refuses the text or where arrays and objects nest deeper than `max_depth`.
// One difference: the library takes a NUL byte between tokens for the end of the text and
// ignores the rest; here it is refused like any other stray byte.
std::optional<nlohmann::json> read_json_body(std::string_view text, std::size_t max_depth);

// The origin of an absolute address as the engine writes it ("https://host", "https://host:8443",
// "lumor://localhost"); empty when the address has no host.
std::string origin_of_address(std::string_view address);

// UTF-16 code units as UTF-8; nullopt for a lone surrogate.
std::optional<std::string> utf8_from_code_units(std::u16string_view units);

// A text as a JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// The refusal and not-found answers, exactly as pages see them.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

}  // namespace lumor::shell
