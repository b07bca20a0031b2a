// What the web process extension and the UI process agree on for one call body: the user
// message's name and parameters, the page function's name and the size limit. No GTK or WebKit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumor::shell {

// The user message: parameters "(sssst)" (call id, command, kind, frame origin, length) and one
// descriptor, a sealed memfd of exactly `length` bytes.
inline constexpr std::string_view BODY_MESSAGE = "lumor-body";
// The function the extension defines in every frame for the global script interface.
inline constexpr std::string_view BODY_FUNCTION = "__lumorCallBody";
// The same for a JSON text, taken as the page's string and written as UTF-8 by the extension.
inline constexpr std::string_view TEXT_FUNCTION = "__lumorCallText";
// One body at most this large (the installer hand-over sends 1 MiB pieces).
inline constexpr std::uint64_t MAX_BODY_BYTES = 256u * 1024 * 1024;

struct BodyAnnouncement {
    std::string id;
    std::string command;
    std::string kind;     // "j": JSON text as UTF-8; "b": raw bytes
    std::string origin;   // the calling frame's origin as the extension read it
    std::uint64_t length = 0;
};

inline bool valid_body_kind(std::string_view kind) { return kind == "j" || kind == "b"; }

}  // namespace lumor::shell
