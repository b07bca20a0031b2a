/*
 * Undoes percent-encoding byte by byte and tests for pure ASCII; neither function checks that
 * bytes form valid UTF-8.
 */
#include "platform/url/encode_sets.hpp"

namespace lumor::url::detail {

std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Two bytes must follow the "%", so a trailing "%4" is copied as it stands.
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

}  // namespace lumor::url::detail
