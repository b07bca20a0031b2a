// Start-up texts on arbitrary bytes: the UTF-8 test against a plain decoder, the start-address
// override (the built-in address or the argument itself, and only a same-host https one), and the
// script string literal, which must read back as the text it was made from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/utf8.hpp"
#include "platform/url/url.hpp"
#include "src/app/start_address.hpp"
#include "src/window/init_script.hpp"
#include "src/window/own_page.hpp"

namespace {

// The code points of `text`, or nullopt when it is not well-formed UTF-8.
std::optional<std::vector<std::uint32_t>> decode(std::string_view text) {
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n;
        std::uint32_t c, min;
        if (b < 0x80) { n = 1; c = b; min = 0; }
        else if (b >= 0xC2 && b <= 0xDF) { n = 2; c = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { n = 3; c = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { n = 4; c = b & 0x07; min = 0x10000; }
        else return std::nullopt;
        if (i + n > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < n; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (cont & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += n;
    }
    return out;
}

// Reads a literal made of the escapes the writer uses; nullopt for anything else.
std::optional<std::vector<std::uint32_t>> read_literal(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
    auto inner = decode(literal.substr(1, literal.size() - 2));
    if (!inner) return std::nullopt;
    std::vector<std::uint32_t> out;
    const auto& cs = *inner;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const std::uint32_t c = cs[i];
        if (c == '"' || c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) return std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == cs.size()) return std::nullopt;
        switch (cs[i]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'n': out.push_back('\n'); break;
            case '0':
                // A digit after "\0" would make a legacy octal escape.
                if (i + 1 < cs.size() && cs[i + 1] >= '0' && cs[i + 1] <= '9') return std::nullopt;
                out.push_back(0);
                break;
            case 'u': {
                if (++i == cs.size() || cs[i] != '{') return std::nullopt;
                std::uint32_t value = 0;
                std::size_t digits = 0;
                while (++i < cs.size() && cs[i] != '}') {
                    const std::uint32_t d = cs[i];
                    if (d >= '0' && d <= '9') value = value * 16 + (d - '0');
                    else if (d >= 'a' && d <= 'f') value = value * 16 + (d - 'a' + 10);
                    else return std::nullopt;
                    if (++digits > 6) return std::nullopt;
                }
                if (i == cs.size() || digits == 0 || value > 0x10FFFF) return std::nullopt;
                out.push_back(value);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto code_points = decode(text);
    if (lumor::base::is_valid_utf8(text) != code_points.has_value()) std::abort();

    // As given, and behind the platform's own scheme and host so the accepting side is reached too.
    const auto built_in = lumor::url::parse(lumor::window::START_ADDRESS);
    const std::string platform_prefix = "https://" + built_in->hostname();
    for (const std::string& argument : {text, platform_prefix + text}) {
        const std::string chosen = lumor::app::configured_start_address({"lumor-corvanta", argument});
        if (chosen == lumor::window::START_ADDRESS) continue;
        const auto given = lumor::url::parse(argument);
        if (!given || given->scheme() != "https" || given->hostname() != built_in->hostname()) std::abort();
        // Kept as written, unless the parser had to clean it: then what loads is what was checked.
        const std::string expected = lumor::app::parser_cleans(argument) ? given->href() : argument;
        if (chosen != expected) std::abort();
    }

    const std::string literal = lumor::window::script_string_literal(text);
    const auto read = read_literal(literal);
    if (!read) std::abort();
    if (code_points && *read != *code_points) std::abort();
    return 0;
}
