// The sign-out marker "signed-out-at": the time of the last sign-out everywhere on this device,
// in milliseconds since the Unix epoch. It only grows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "shared-signin/src/device_lock.hpp"

namespace lumor::signin {

inline constexpr char MARKER_FILE_NAME[] = "signed-out-at";
// A signed 64-bit decimal and a line feed fit; a longer file is no marker.
inline constexpr std::size_t MARKER_MAX_BYTES = 24;

// The marker of the sign-in directory; 0 when there is no usable marker, also when the directory
// is a link, is not owned by this user or is writable by others.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// The value of a marker text; 0 when it is not a signed 64-bit decimal number.
std::int64_t parse_signed_out_at(std::string_view text);

// The value that follows `old` at wall-clock time `now`: the larger of now and old + 1.
std::int64_t next_signed_out_at(std::int64_t old, std::int64_t now);

// Advances the marker of the locked directory; the value written, or none when it was not
// written. The file is replaced in one step, so a reader sees the old or the new value whole.
std::optional<std::int64_t> write_signed_out_at(const DeviceLock& lock);

}  // namespace lumor::signin
