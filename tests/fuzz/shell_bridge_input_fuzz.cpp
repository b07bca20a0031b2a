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

#include "platform/shell/core/bridge_rules.hpp"
#include "platform/shell/core/local_content.hpp"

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
    // An empty name is a name too: the capability check refuses it by name.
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

// Equal values with the same kind at every place (the library's == takes 1 and 1u as equal).
bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_json(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !same_json(it.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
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

    // UTF-16 to UTF-8: refused exactly for a lone surrogate, else it reads back as the same units.
    bool lone = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (units[i] >= 0xD800 && units[i] <= 0xDFFF) {
            lone = true;
        }
    }
    const auto utf8 = lumor::shell::utf8_from_code_units(units);
    if (utf8.has_value() == lone) std::abort();
    if (utf8) {
        const auto back = nlohmann::json::parse(lumor::shell::json_string(*utf8)).get<std::string>();
        if (back != *utf8) std::abort();   // well-formed UTF-8: the library keeps it byte for byte
        std::u16string again;
        for (std::size_t i = 0; i < utf8->size();) {
            const auto b = static_cast<unsigned char>((*utf8)[i]);
            const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            unsigned cp = n == 1 ? b : b & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>((*utf8)[i + k]) & 0x3F);
            if (cp >= 0x10000) {
                again.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                again.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                again.push_back(static_cast<char16_t>(cp));
            }
            i += n;
        }
        if (again != units) std::abort();
    }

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
    // The body reader gives exactly what the library's parser gives under the depth check, down
    // to the kind of every number.
    std::optional<nlohmann::json> reference;
    if (lumor::shell::json_nesting_within(text, lumor::shell::MAX_BODY_DEPTH)) {
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_discarded()) {
            (void)parsed.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
            reference = std::move(parsed);
        }
    }
    const auto read_body = lumor::shell::read_json_body(text, lumor::shell::MAX_BODY_DEPTH);
    // The library takes a NUL byte between tokens for the end of the text; the reader refuses it.
    const bool has_nul = text.find('\0') != std::string::npos;
    if (read_body.has_value() != reference.has_value() && !(has_nul && !read_body)) std::abort();
    if (read_body && !same_json(*read_body, *reference)) std::abort();
    (void)lumor::shell::scheme_host(text);
    (void)lumor::shell::asset_key(text);
    (void)lumor::shell::json_string(text);

    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)lumor::shell::brotli_decompress(bytes);
    return 0;
}
