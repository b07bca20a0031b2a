/*
 * Turns arbitrary bytes into valid UTF-8 in one pass, copying well-formed sequences unchanged and
 * putting U+FFFD in place of the rest.
 */
#include "src/main/update_page_path.hpp"

namespace lumor::app {

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Length of the sequence and the range its second byte must fall in.
        std::size_t need = 0;
        // Narrower second-byte ranges refuse overlong forms (after E0 and F0), surrogates (after
        // ED) and values past U+10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) need = 1;
        else if (b == 0xE0) need = 2, lo = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) need = 2;
        else if (b == 0xED) need = 2, hi = 0x9F;
        else if (b == 0xF0) need = 3, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) need = 3;
        else if (b == 0xF4) need = 3, hi = 0x8F;
        // No sequence starts with this byte: a stray continuation byte, C0, C1, or F5 and above.
        if (need == 0) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        // The longest well-formed start is replaced by one U+FFFD; the byte that broke it starts over.
        std::size_t j = i + 1;
        bool whole = true;
        for (std::size_t k = 0; k < need; ++k, ++j) {
            const unsigned char first_lo = k == 0 ? lo : 0x80, first_hi = k == 0 ? hi : 0xBF;
            if (j >= n || s[j] < first_lo || s[j] > first_hi) {
                whole = false;
                break;
            }
        }
        if (whole) out.append(bytes.substr(i, need + 1));
        else out += REPLACEMENT;
        // j stops on the breaking byte, which is read again. E2 82 41 gives one U+FFFD and then
        // "A"; ED A0 80 gives three, as A0 already fails after ED.
        i = j;
    }
    return out;
}

}  // namespace lumor::app
