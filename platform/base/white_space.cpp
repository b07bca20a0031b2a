#include "platform/base/white_space.hpp"

#include <algorithm>
#include <array>

#include "platform/base/utf8.hpp"

namespace lumor::base {
namespace {

// Every code point with the White_Space property (unchanged since Unicode 4.1), in order.
constexpr std::array<char32_t, 25> WHITE_SPACE = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// The length of a White_Space character at the front of `text`, or 0.
std::size_t leading_space(std::string_view text) {
    const Utf8Step step = read_utf8(text);
    return step.valid() && is_white_space(step.code_point) ? step.length : 0;
}

// The length of a White_Space character at the end of `text`, or 0.
std::size_t trailing_space(std::string_view text) {
    // A character is at most 4 bytes: its first byte is the last one that is no continuation byte.
    for (std::size_t len = 1; len <= 4 && len <= text.size(); ++len) {
        const std::string_view tail = text.substr(text.size() - len);
        if ((static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80) continue;
        const Utf8Step step = read_utf8(tail);
        return step.valid() && step.length == len && is_white_space(step.code_point) ? len : 0;
    }
    return 0;
}

}  // namespace

bool is_white_space(char32_t code_point) {
    return std::binary_search(WHITE_SPACE.begin(), WHITE_SPACE.end(), code_point);
}

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
    while (const std::size_t n = trailing_space(text)) text.remove_suffix(n);
    return text;
}

bool is_blank(std::string_view text) {
    while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
    return text.empty();
}

}  // namespace lumor::base
