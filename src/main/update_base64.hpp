// The base64 decoder of the installer hand-over: the standard alphabet, white space skipped, the
// first "=" ends the text, every other byte refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumor::app {

// The decoded bytes, or nothing when the text holds a refused byte before its first "=".
// Fewer than 8 bits left at the end are dropped; the length need not be a multiple of 4.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace lumor::app
