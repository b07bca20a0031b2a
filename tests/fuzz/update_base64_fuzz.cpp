// The fast decoder must agree with the rules written out one byte at a time, on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "src/update/installer_signature.hpp"

namespace {

std::optional<std::vector<std::uint8_t>> reference(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        else if (c == '=') break;
        else return std::nullopt;
        // Shifting in six bits at a time leaves stale high bits in acc, which the byte mask below
        // cuts off. "TQ" gives 19 and 16, so acc is 1232 with 12 bits; 1232 >> 4 is 77, the letter
        // M.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
        }
    }
    // Leftover bits are dropped, not refused: "T" alone yields an empty vector rather than
    // nullopt. Nothing after the first '=' is looked at.
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (lumor::update::decode_base64(text) != reference(text)) std::abort();
    return 0;
}
