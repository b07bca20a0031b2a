// Authenticity of a handed-over installer: an Ed25519 signature by the publisher over the whole file,
// and the base64 decoder of the hand-over (the standard alphabet, white space skipped, the first "="
// ends the text, every other byte refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lumor::update {

// The decoded bytes, or nothing when the text holds a refused byte before its first "=".
// Fewer than 8 bits left at the end are dropped; the length need not be a multiple of 4.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// The one text of every install refused by verification, whatever the reason.
inline constexpr const char* INSTALLER_FAILED_VERIFICATION = "installer failed verification";
inline constexpr std::size_t INSTALLER_SIGNATURE_SIZE = 64;
inline constexpr std::size_t INSTALLER_KEY_SIZE = 32;

// True only when `signature` is the Ed25519 signature of exactly `content` by the key whose 32 raw
// bytes `public_key_base64` holds. An empty or malformed key verifies nothing.
bool installer_signature_valid(std::span<const std::uint8_t> content, std::span<const std::uint8_t> signature,
                               std::string_view public_key_base64);

}  // namespace lumor::update
