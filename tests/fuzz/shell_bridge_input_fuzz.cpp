// The bridge's readers of page input against plain reference readers; the depth check, the
// brotli reader and the asset key on any bytes (no crash, no overrun).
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (lumor::shell::command_from_path(text) != reference_command(text)) std::abort();
    // Bytes as code units: every unit up to 255 is its byte, any other refuses the whole text.
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::optional<std::vector<std::uint8_t>> expected = std::vector<std::uint8_t>();
    for (char16_t unit : units) {
        if (unit > 0xFF) {
            expected.reset();
            break;
        }
        expected->push_back(static_cast<std::uint8_t>(unit));
    }
    if (lumor::shell::bytes_from_code_units(units.data(), units.size()) != expected) std::abort();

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
