// The shared sign-in record: its rules, its JSON text and its reader. Every desktop application of
// the platform reads and writes this text, so the writer is byte-exact and the reader follows the
// same rules in all of them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace lumor::signin {

struct SharedRecord {
    std::uint8_t v = 1;
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at = 0;

    bool operator==(const SharedRecord&) const = default;
};

inline constexpr std::size_t USER_ID_MAX = 64;
inline constexpr std::size_t REFRESH_TOKEN_MIN = 16;
inline constexpr std::size_t REFRESH_TOKEN_MAX = 4096;

// True when every byte is allowed in a refresh token (true for the empty text).
bool check_token_chars(std::string_view text);

// 1 to 64 bytes of A-Z a-z 0-9 _ -.
bool check_user_id(std::string_view user_id);

// 16 to 4096 bytes, each accepted by check_token_chars.
bool check_refresh_token(std::string_view refresh_token);

// A record with v 1 and updated_at = now_ms, or none when a record rule is broken.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);

// The compact JSON text: {"v":1,"user_id":"...","refresh_token":"...","updated_at":N}.
std::string shared_record_json(const SharedRecord& record);

// The record a stored text holds, or none when it is not one.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_ms();

// The same conversion for a given wall-clock reading.
std::int64_t epoch_ms(const timespec& wall);

}  // namespace lumor::signin
