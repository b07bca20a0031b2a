// The bridge's readers of page input against plain reference readers; the depth check, the
// brotli reader and the asset key on any bytes (no crash, no overrun).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

std::string reference_base64(const std::vector<std::uint8_t>& bytes) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned bits = unsigned(bytes[i]) << 16;
        if (n > 1) bits |= unsigned(bytes[i + 1]) << 8;
        if (n > 2) bits |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (lumor::shell::command_from_path(text) != reference_command(text)) std::abort();
    // Bytes as code units of their windows-1252 decoding: a unit that no byte decodes to refuses
    // the whole text.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::optional<std::vector<std::uint8_t>> expected = std::vector<std::uint8_t>();
    for (char16_t unit : units) {
        int byte = -1;
        for (int b = 0; b < 256 && byte < 0; ++b) {
            const char16_t decoded = b >= 0x80 && b <= 0x9F ? high[b - 0x80] : static_cast<char16_t>(b);
            if (decoded == unit) byte = b;
        }
        if (byte < 0) {
            expected.reset();
            break;
        }
        expected->push_back(static_cast<std::uint8_t>(byte));
    }
    if (lumor::shell::bytes_from_code_units(units.data(), units.size()) != expected) std::abort();

    // Base64: the writer's text of any bytes reads back as them; any text read is exactly the
    // writer's text of what it gave (one text per byte string); the UTF-16 form agrees.
    const std::vector<std::uint8_t> input(data, data + size);
    if (lumor::shell::bytes_from_base64(reference_base64(input)) != input) std::abort();
    const auto read = lumor::shell::bytes_from_base64(text);
    if (read && reference_base64(*read) != text) std::abort();
    const std::u16string widened(text.begin(), text.end());
    if (lumor::shell::bytes_from_base64(std::u16string_view(widened)) != read) std::abort();

    // A body the depth check lets through can be parsed and written back without running out of
    // stack.
    if (lumor::shell::json_nesting_within(text, lumor::shell::MAX_BODY_DEPTH)) {
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_discarded()) (void)parsed.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
    (void)lumor::shell::scheme_host(text);
    (void)lumor::shell::asset_key(text);
    (void)lumor::shell::json_string(text);

    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)lumor::shell::brotli_decompress(bytes);
    return 0;
}
