// Percent-encode sets and byte helpers shared by the URL parser and the host parser.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumor::url::detail {

// One bit table per set over the ASCII range; every byte >= 0x80 is always encoded.
struct EncodeSet {
    std::array<bool, 128> ascii{};
    // The test for 0x80 comes first, so the table is never read past its 128 entries.
    constexpr bool contains(unsigned char b) const { return b >= 0x80 || ascii[b]; }
};

// `extra` must be ASCII, because its bytes index the 128-entry table directly.
constexpr EncodeSet make_set(const EncodeSet& base, std::string_view extra) {
    EncodeSet s = base;
    for (char ch : extra) s.ascii[static_cast<unsigned char>(ch)] = true;
    return s;
}

constexpr EncodeSet make_c0_set() {
    EncodeSet s;
    for (int i = 0; i < 0x20; ++i) s.ascii[i] = true;
    s.ascii[0x7F] = true;
    return s;
}

inline constexpr EncodeSet C0_CONTROL_SET = make_c0_set();
inline constexpr EncodeSet FRAGMENT_SET = make_set(C0_CONTROL_SET, " \"<>`");
inline constexpr EncodeSet QUERY_SET = make_set(C0_CONTROL_SET, " \"#<>");
inline constexpr EncodeSet SPECIAL_QUERY_SET = make_set(QUERY_SET, "'");
inline constexpr EncodeSet PATH_SET = make_set(QUERY_SET, "?^`{}");
inline constexpr EncodeSet USERINFO_SET = make_set(PATH_SET, "/:;=@[\\]|");
// "%" is in this set alone. With the others an escape already in the text, such as "%20", is kept
// and not encoded a second time.
inline constexpr EncodeSet COMPONENT_SET = make_set(USERINFO_SET, "$%&+,");

inline constexpr char UPPER_HEX[] = "0123456789ABCDEF";

inline void append_encoded(std::string& out, unsigned char b, const EncodeSet& set) {
    if (set.contains(b)) {
        // High four bits first: 0x2F gives "%2F".
        const char triplet[3] = {'%', UPPER_HEX[b >> 4], UPPER_HEX[b & 0xF]};
        out.append(triplet, 3);
    } else {
        out += static_cast<char>(b);
    }
}

inline void append_encoded(std::string& out, std::string_view in, const EncodeSet& set) {
    for (char ch : in) append_encoded(out, static_cast<unsigned char>(ch), set);
}

// The character tests take int so that a parser can pass -1 for the end of input, which fails them
// all. Setting bit 0x20 folds an upper-case letter on to its lower-case form.
constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex(int c) { return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
constexpr bool is_ascii_alnum(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// Meaningful only where is_ascii_hex holds: 'F' folds to 'f', which gives 5 + 10 = 15.
constexpr int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Percent-decodes bytes: "%" followed by two hex digits becomes that byte, anything else stays.
std::string percent_decode(std::string_view in);

bool is_ascii(std::string_view in);

}  // namespace lumor::url::detail
