/*
 * Reads, checks, repairs and writes UTF-8. The checking and repairing loops both advance by the
 * length that read_utf8 reports; it is at least 1 for text that is not empty, so they always end.
 * append_utf8 is the opposite direction and keeps no state between calls.
 */
#include "platform/base/utf8.hpp"

namespace lumor::base {

Utf8Step read_utf8(std::string_view text) {
    constexpr char32_t INVALID = static_cast<char32_t>(-1);
    if (text.empty()) return {INVALID, 0};
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b = s[0];
    if (b < 0x80) return {b, 1};

    // Length of the sequence and the range its second byte must fall in.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // C0, C1 and everything from F5 up can start no well-formed sequence and fall through to the
    // one-byte error.
    if (b >= 0xC2 && b <= 0xDF) need = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) need = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) need = 3, cp = b & 0x07;
    else return {INVALID, 1};
    // These four bounds on the second byte shut out overlong forms (E0, F0), surrogates (ED) and
    // numbers past U+10FFFF (F4).
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;

    // Bytes E2 82 AC grow cp from 0x2 to 0x82 to 0x20AC. E2 82 41 stops at k = 2, so 0x41 is read
    // afresh next time.
    for (std::size_t k = 1; k <= need; ++k) {
        const unsigned char first_lo = k == 1 ? lo : 0x80, first_hi = k == 1 ? hi : 0xBF;
        // The bytes read so far are the maximal subpart; the byte that broke it starts over.
        if (k >= text.size() || s[k] < first_lo || s[k] > first_hi) return {INVALID, k};
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    return {cp, need + 1};
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        if (c < 0x80) {
            text.remove_prefix(1);
            continue;
        }
        const Utf8Step step = read_utf8(text);
        if (!step.valid()) return false;
        text.remove_prefix(step.length);
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string repair_utf8(std::string_view bytes) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    // Only a first guess: one bad byte becomes three, so the result can outgrow it.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Step step = read_utf8(bytes);
        if (step.valid()) out.append(bytes.substr(0, step.length));
        else out += REPLACEMENT;
        bytes.remove_prefix(step.length);
    }
    return out;
}

}  // namespace lumor::base
