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

namespace {

// The UTF-8 sequence that starts at `i`: its length when well formed, else the length of its
// maximal well-formed prefix (at least one byte), which U+FFFD replaces as a whole.
struct Sequence {
    std::size_t length;
    bool well_formed;
};

Sequence utf8_sequence_at(std::string_view in, std::size_t i) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) return {1, true};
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
        return {1, false};
    }
    std::size_t j = i + 1;
    for (int seen = 0; seen < needed; ++seen, ++j) {
        if (j >= in.size()) return {j - i, false};
        const unsigned char c = static_cast<unsigned char>(in[j]);
        if (c < lower || c > upper) return {j - i, false};
        lower = 0x80;
        upper = 0xBF;
    }
    return {j - i, true};
}

}  // namespace

bool is_valid_utf8(std::string_view in) {
    for (std::size_t i = 0; i < in.size();) {
        const Sequence seq = utf8_sequence_at(in, i);
        if (!seq.well_formed) return false;
        i += seq.length;
    }
    return true;
}

std::string utf8_scrub(std::string_view in) {
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const Sequence seq = utf8_sequence_at(in, i);
        if (seq.well_formed) {
            out.append(in.substr(i, seq.length));
        } else {
            out += REPLACEMENT;
        }
        i += seq.length;
    }
    return out;
}

}  // namespace lumor::url::detail
