// The bridge's readers of page input against plain reference readers; the brotli reader and the
// asset key on any bytes (no crash, no overrun).
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/bridge_rules.hpp"
#include "platform/shell/local_content.hpp"

namespace {

std::optional<std::string> reference_command(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p[0] == '/') p.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') {
            out += p[i];
            continue;
        }
        const std::string hex = p.substr(i + 1, 2);
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
            return std::nullopt;
        }
        out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
        i += 2;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// UTF-8 read strictly (shortest forms only), every code point at most 0xFF.
std::optional<std::vector<std::uint8_t>> reference_bytes(const std::uint8_t* d, std::size_t n) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < n;) {
        if (d[i] < 0x80) {
            out.push_back(d[i]);
            ++i;
            continue;
        }
        if ((d[i] & 0xE0) != 0xC0 || i + 1 >= n || (d[i + 1] & 0xC0) != 0x80) return std::nullopt;
        const unsigned cp = ((d[i] & 0x1Fu) << 6) | (d[i + 1] & 0x3Fu);
        if (cp < 0x80 || cp > 0xFF) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(cp));
        i += 2;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (lumor::shell::command_from_path(text) != reference_command(text)) std::abort();
    if (lumor::shell::bytes_from_binary_string(data, size) != reference_bytes(data, size)) std::abort();

    (void)lumor::shell::scheme_host(text);
    (void)lumor::shell::asset_key(text);
    (void)lumor::shell::json_string(text);

    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)lumor::shell::brotli_decompress(bytes);
    return 0;
}
