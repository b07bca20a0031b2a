#include "platform/url/encode_sets.hpp"

namespace lumor::url::detail {

std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(in[i + 1]) && is_ascii_hex(in[i + 2])) {
            out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

bool is_ascii(std::string_view in) {
    for (char ch : in)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

bool is_valid_utf8(std::string_view in) {
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int needed;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(needed) >= n) return false;  // cut short
        for (int k = 1; k <= needed; ++k) {
            const unsigned char c = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
            if (c < lower || c > upper) return false;
            lower = 0x80;
            upper = 0xBF;
        }
        i += static_cast<std::size_t>(needed) + 1;
    }
    return true;
}

std::string utf8_scrub(std::string_view in) {
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        int needed = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int seen = 0;
        bool bad = false;
        while (seen < needed) {
            if (j >= n) { bad = true; break; }
            const unsigned char c = static_cast<unsigned char>(in[j]);
            if (c < lower || c > upper) { bad = true; break; }
            lower = 0x80;
            upper = 0xBF;
            ++j;
            ++seen;
        }
        if (bad) {
            // The maximal well-formed prefix is replaced by one U+FFFD; the offending byte is read again.
            out += REPLACEMENT;
            i = j;
            continue;
        }
        out.append(in.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace lumor::url::detail
