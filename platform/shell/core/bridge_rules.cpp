/*
 * Decides what kind of request has arrived and decodes its parts strictly: command path, call id,
 * body bytes from code units or base64, and JSON. Decoders answer nullopt for anything malformed
 * and never hand out a partial result. JsonReader does the JSON work for read_json_body by
 * recursive descent, with one position shared by all its methods and a depth passed down to bound
 * the recursion. The byte and base64 decoders use look-up tables built once, on first use, and
 * gather errors in a sign bit that is tested after the loop.
 */
#include "platform/shell/core/bridge_rules.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/base/utf8.hpp"

namespace lumor::shell {

// The order of the tests fixes the answer: an unknown host is reported as such whatever its
// method, and a missing origin only matters for a POST to BRIDGE_HOST. Local content needs no
// origin.
RequestKind classify_request(const RequestShape& shape) {
    if (shape.host == LOCAL_HOST) return shape.method == "GET" ? RequestKind::LocalContent : RequestKind::RefusedMethod;
    if (shape.host != BRIDGE_HOST) return RequestKind::UnknownHost;
    // Engine facts: the handler sees every request before any CORS decision, and only calls
    // made in cors mode carry an Origin the page cannot write. Everything else is refused here.
    if (shape.method != "POST") return RequestKind::RefusedMethod;
    if (!shape.origin || shape.origin->empty()) return RequestKind::RefusedNoOrigin;
    return RequestKind::Call;
}

std::string_view scheme_host(std::string_view uri) {
    const std::string prefix = std::string(SCHEME) + "://";
    if (!uri.starts_with(prefix)) return {};
    uri.remove_prefix(prefix.size());
    // Without a delimiter `end` is npos, and substr then takes the whole rest. The view returned
    // points into the caller's text.
    const auto end = uri.find_first_of("/?#");
    return uri.substr(0, end);
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Digits past the end count as -1, so "%" or "%4" at the end is refused. "%2F" gives 2 *
        // 16 + 15 = 47, a slash.
        const int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

// Removes one leading slash at most, and does so before decoding, so a slash written as "%2F"
// stays in the name. A path of "/" gives an empty string, not nullopt; only a bad escape fails.
std::optional<std::string> command_from_path(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    return percent_decode(path);
}

// Exactly 32 lower-case hexadecimal digits; upper case is refused.
bool valid_call_id(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

namespace {

// The byte of a code unit above 0xFF, per the windows-1252 index; -1 when none maps to it.
int windows_1252_byte(char16_t unit) {
    switch (unit) {
        case 0x20AC: return 0x80;
        case 0x201A: return 0x82;
        case 0x0192: return 0x83;
        case 0x201E: return 0x84;
        case 0x2026: return 0x85;
        case 0x2020: return 0x86;
        case 0x2021: return 0x87;
        case 0x02C6: return 0x88;
        case 0x2030: return 0x89;
        case 0x0160: return 0x8A;
        case 0x2039: return 0x8B;
        case 0x0152: return 0x8C;
        case 0x017D: return 0x8E;
        case 0x2018: return 0x91;
        case 0x2019: return 0x92;
        case 0x201C: return 0x93;
        case 0x201D: return 0x94;
        case 0x2022: return 0x95;
        case 0x2013: return 0x96;
        case 0x2014: return 0x97;
        case 0x02DC: return 0x98;
        case 0x2122: return 0x99;
        case 0x0161: return 0x9A;
        case 0x203A: return 0x9B;
        case 0x0153: return 0x9C;
        case 0x017E: return 0x9E;
        case 0x0178: return 0x9F;
        default: return -1;
    }
}

// The five bytes of 0x80 to 0x9F that the index maps to themselves.
bool windows_1252_fixed(char16_t unit) {
    return unit == 0x81 || unit == 0x8D || unit == 0x8F || unit == 0x90 || unit == 0x9D;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bytes_from_code_units(const char16_t* units, std::size_t length) {
    // Every code unit's byte, -1 for none: one look-up per unit and no branch on the data, which
    // is random for most bodies.
    static const std::vector<std::int16_t> table = [] {
        // One entry for each possible char16_t value, so the look-up below needs no bounds check.
        std::vector<std::int16_t> t(0x10000, -1);
        for (int b = 0; b < 0x100; ++b) {
            // The other units from 0x80 to 0x9F stay at -1, because windows-1252 gives those bytes
            // a different character. Byte 0x80 is written as unit 0x20AC, so unit 0x80 itself is
            // refused, while 0x81 stands for itself.
            if (b < 0x80 || b > 0x9F || windows_1252_fixed(static_cast<char16_t>(b))) t[b] = static_cast<std::int16_t>(b);
        }
        for (int u = 0x100; u < 0x10000; ++u) {
            const int b = windows_1252_byte(static_cast<char16_t>(u));
            if (b >= 0) t[u] = static_cast<std::int16_t>(b);
        }
        return t;
    }();
    std::vector<std::uint8_t> out(length);
    int refused = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int byte = table[units[i]];
        // A -1 has its sign bit set and OR never clears it, so one refused unit leaves `refused`
        // negative to the end. Valid bytes are 0 to 255 and cannot do that.
        refused |= byte;
        out[i] = static_cast<std::uint8_t>(byte);
    }
    // Must come before `out` is used: a refused unit has left a meaningless 0xFF in it.
    if (refused < 0) return std::nullopt;
    return out;
}

namespace {

// One decoder serves both 8-bit text and UTF-16 units; only the width of `Char` differs.
template <typename Char>
std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::basic_string_view<Char> text) {
    // Units above 0xFF are refused before the look-up.
    static const std::array<std::int8_t, 256> value = [] {
        std::array<std::int8_t, 256> v{};
        v.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
        return v;
    }();
    // Padding is mandatory, so the length is a multiple of four. This also makes the reads of the
    // last two units below valid for any text that is not empty.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    // Counts the groups without padding. Eight units ending in one "=" give full = 8 / 4 - 1 = 1
    // and an output of 3 + 2 = 5 bytes.
    const std::size_t full = text.empty() ? 0 : text.size() / 4 - (pad ? 1 : 0);
    std::vector<std::uint8_t> out(full * 3 + (pad ? 3 - pad : 0));
    const auto at = [&](std::size_t i) -> int {
        // `char` may be signed, and a byte above 0x7F would then give a negative index.
        const auto unit = static_cast<std::make_unsigned_t<Char>>(text[i]);
        return unit > 0xFF ? -1 : value[unit];
    };
    int refused = 0;
    for (std::size_t q = 0; q < full; ++q) {
        const int a = at(4 * q), b = at(4 * q + 1), c = at(4 * q + 2), d = at(4 * q + 3);
        // A "=" has no value in the table, so padding anywhere but at the end is refused here too.
        refused |= a | b | c | d;
        // Four 6-bit values make 24 bits, that is three bytes: "TWFu" has the values 19, 22, 5 and
        // 46 and gives "Man".
        const unsigned bits = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
        out[3 * q] = static_cast<std::uint8_t>(bits >> 16);
        out[3 * q + 1] = static_cast<std::uint8_t>(bits >> 8);
        out[3 * q + 2] = static_cast<std::uint8_t>(bits);
    }
    if (refused < 0) return std::nullopt;
    if (pad) {
        // The last group: one or two bytes; the bits the padding leaves over must be zero, so
        // that every byte string has exactly one text.
        const std::size_t last = 4 * full;
        // With two "=" the third value is taken as 0 and not looked up, since "=" would count as
        // an error.
        const int a = at(last), b = at(last + 1), c = pad == 1 ? at(last + 2) : 0;
        if (a < 0 || b < 0 || c < 0) return std::nullopt;
        const unsigned bits = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6);
        // "TQ==" gives bits 0x4D0000 and the byte 0x4D. "TR==" gives 0x4D1000, whose leftover bits
        // are not zero, and is refused.
        if (pad == 2 && (bits & 0xFFFF) != 0) return std::nullopt;
        if (pad == 1 && (bits & 0xFF) != 0) return std::nullopt;
        out[3 * full] = static_cast<std::uint8_t>(bits >> 16);
        if (pad == 1) out[3 * full + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bytes_from_base64(std::string_view text) { return decode_base64_strict(text); }

std::optional<std::vector<std::uint8_t>> bytes_from_base64(std::u16string_view units) {
    return decode_base64_strict(units);
}

// Counts brackets outside strings only and does not check that they match or that the text is
// valid JSON. Brackets inside a string must not count, which is why quotes and escapes are
// followed.
bool json_nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;   // the escaped character, whatever it is
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With max_depth 1, "[1]" passes and "[[1]]" fails at its second bracket.
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for depth > 0 keeps a stray closing bracket from wrapping the unsigned
            // counter.
            --depth;
        }
    }
    return true;
}

namespace {

// A strict reader of JSON text into nlohmann::json that gives exactly what the library's own
// parser gives (strict mode, a leading byte-order mark skipped), with arrays and objects nested at
// most `max_depth` deep. Long strings are copied in runs rather than one byte at a time, which
// is what makes it several times quicker on the large bodies pages send.
class JsonReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    JsonReader(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    // Meant for one call per reader, since pos_ is not reset.
    std::optional<nlohmann::json> read() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        nlohmann::json value;
        if (!value_into(value, 0)) return std::nullopt;
        skip_space();
        // Anything but white space after the value makes the whole text invalid.
        if (pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    std::string_view text_;
    std::size_t max_depth_;
    // The next unread byte. It never exceeds text_.size(), which substr in literal() relies on, as
    // it throws for a start beyond the end.
    std::size_t pos_ = 0;

    void skip_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // `depth` counts the containers already open around this value, so the outermost array or
    // object has depth 1 and a max_depth of 0 allows scalars only. On failure `out` may hold a
    // partial value, which read() throws away.
    bool value_into(nlohmann::json& out, std::size_t depth) {
        skip_space();
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_]) {
            case '{': return object_into(out, depth + 1);
            case '[': return array_into(out, depth + 1);
            case '"': {
                std::string s;
                if (!string_into(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = nullptr; return literal("null");
            // Every other character goes to the number reader, which refuses it unless it is a
            // minus sign or a digit.
            default: return number_into(out);
        }
    }

    bool object_into(nlohmann::json& out, std::size_t depth) {
        // Tested before descending, so the recursion is never deeper than max_depth_ containers,
        // however long the text.
        if (depth > max_depth_) return false;
        ++pos_;
        out = nlohmann::json::object();
        skip_space();
        // The empty object is handled apart, because the loop demands a key: "{,}" and a trailing
        // comma both fail.
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != '"') return false;
            std::string key;
            if (!string_into(key)) return false;
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != ':') return false;
            ++pos_;
            // A repeated key finds its existing slot and the new value overwrites it, so the last
            // one wins.
            nlohmann::json& slot = out[key];
            if (!value_into(slot, depth)) return false;
            skip_space();
            if (pos_ >= text_.size()) return false;
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] != '}') return false;
            ++pos_;
            return true;
        }
    }

    bool array_into(nlohmann::json& out, std::size_t depth) {
        if (depth > max_depth_) return false;
        ++pos_;
        out = nlohmann::json::array();
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            // Appends a null first and reads straight into it, which saves moving a finished
            // element. The reference from back() is used before the next push_back could move the
            // elements.
            out.push_back(nullptr);
            if (!value_into(out.back(), depth)) return false;
            skip_space();
            if (pos_ >= text_.size()) return false;
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] != ']') return false;
            ++pos_;
            return true;
        }
    }

    // Numbers are rare and short: their grammar is checked here, their value is the library's.
    bool number_into(nlohmann::json& out) {
        const std::size_t start = pos_;
        const auto digit = [&](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (!digit(pos_)) return false;
        // A leading zero ends the integer part. In "01" the number is 0, and the caller then fails
        // on the "1" left over.
        if (text_[pos_] == '0') {
            ++pos_;
        } else {
            while (digit(pos_)) ++pos_;
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!digit(pos_)) return false;
            while (digit(pos_)) ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digit(pos_)) return false;
            while (digit(pos_)) ++pos_;
        }
        // Exceptions are turned off, so a number the library cannot represent, such as 1e999,
        // comes back discarded and fails like bad grammar.
        out = nlohmann::json::parse(text_.substr(start, pos_ - start), nullptr, false);
        return !out.is_discarded();
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Moves pos_ only when all four digits are good. "00e9" gives 0xE9.
    bool hex4(unsigned& out) {
        if (pos_ + 4 > text_.size()) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = hex_digit(text_[pos_ + i]);
            if (v < 0) return false;
            out = out * 16 + unsigned(v);
        }
        pos_ += 4;
        return true;
    }

    // Length of the well-formed UTF-8 sequence at pos_ (RFC 3629), 0 when there is none.
    std::size_t utf8_sequence() const {
        const auto byte = [&](std::size_t i) -> unsigned {
            // 0x100 lies outside every range tested below, so a sequence cut off by the end of the
            // text gives 0.
            return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0x100;
        };
        const auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
        const unsigned b0 = byte(pos_), b1 = byte(pos_ + 1), b2 = byte(pos_ + 2), b3 = byte(pos_ + 3);
        if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
        // The second byte has a narrower range after four lead bytes. After E0 and F0 it excludes
        // longer forms of characters that fit in fewer bytes, after ED the surrogates, and after
        // F4 anything above U+10FFFF.
        if (b0 == 0xE0) return in(b1, 0xA0, 0xBF) && in(b2, 0x80, 0xBF) ? 3 : 0;
        if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) return in(b1, 0x80, 0xBF) && in(b2, 0x80, 0xBF) ? 3 : 0;
        if (b0 == 0xED) return in(b1, 0x80, 0x9F) && in(b2, 0x80, 0xBF) ? 3 : 0;
        if (b0 == 0xF0) return in(b1, 0x90, 0xBF) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
        if (in(b0, 0xF1, 0xF3)) return in(b1, 0x80, 0xBF) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
        if (b0 == 0xF4) return in(b1, 0x80, 0x8F) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    // True when none of the eight bytes at `p` ends a plain run: no quote, backslash, control
    // character or byte of a multi-byte sequence.
    static bool plain_word(const char* p) {
        std::uint64_t w;
        // Copying avoids an unaligned read; the caller makes sure that eight bytes are there.
        std::memcpy(&w, p, 8);
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        // Finds a byte with its high bit set, one below 0x20, a quote (0x22) or a backslash
        // (0x5C); XOR turns the last two into zero bytes for has_zero. A borrow can also mark the
        // byte above a real hit, which is harmless because only zero or not zero counts.
        const std::uint64_t stop = (w & highs) | ((w - 0x20 * ones) & ~w & highs) | has_zero(w ^ (0x22 * ones)) |
                                   has_zero(w ^ (0x5C * ones));
        return stop == 0;
    }

    // Expects pos_ on the opening quote and leaves it just after the closing one. Each turn of the
    // loop copies a plain run and then handles the one thing that ended it: the closing quote, a
    // multi-byte character or an escape.
    bool string_into(std::string& out) {
        ++pos_;   // the opening quote
        for (;;) {
            // A run of plain ASCII is copied at once; it is found eight bytes at a time.
            const std::size_t run = pos_;
            while (pos_ + 8 <= text_.size() && plain_word(text_.data() + pos_)) pos_ += 8;
            // The step of eight stops at the start of the word that holds the special byte, so up
            // to seven plain bytes before it are still to be taken one by one.
            while (pos_ < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++pos_;
            }
            out.append(text_.data() + run, pos_ - run);
            if (pos_ >= text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            // JSON allows control characters in strings only as escapes.
            if (c < 0x20) return false;
            if (c >= 0x80) {
                const std::size_t n = utf8_sequence();
                if (n == 0) return false;
                out.append(text_.data() + pos_, n);
                pos_ += n;
                continue;
            }
            // An escape.
            if (++pos_ >= text_.size()) return false;
            // Steps past the escape letter at once, so hex4 starts on the first digit.
            const char e = text_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    unsigned cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;   // a lone low surrogate
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low = 0;
                        // A high surrogate must be followed directly by a second escape with a low
                        // one.
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                        // = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    base::append_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
    }
};

}  // namespace

std::optional<nlohmann::json> read_json_body(std::string_view text, std::size_t max_depth) {
    return JsonReader(text, max_depth).read();
}

// Reduces an address to scheme and authority in lower case, without user part or default port. An
// empty string means there is no such origin, for instance when nothing stands between "://" and
// the path.
std::string origin_of_address(std::string_view address) {
    const auto colon = address.find("://");
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme(address.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string_view rest = address.substr(colon + 3);
    // The path, query and fragment have to go before the search for "@"; otherwise an "@" in the
    // path would be taken for the end of a user part.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.empty()) return {};
    std::string authority(rest);
    for (char& c : authority) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Only the scheme's own default port is dropped: "host:443" under https becomes "host", while
    // ":80" under https stays. A port of 8443 does not match, because the colon is part of the
    // comparison.
    if ((scheme == "https" && authority.ends_with(":443")) || (scheme == "http" && authority.ends_with(":80"))) {
        authority.resize(authority.rfind(':'));
    }
    return scheme + "://" + authority;
}

// Strict: a surrogate without its partner fails the whole text and is not replaced.
std::optional<std::string> utf8_from_code_units(std::u16string_view units) {
    std::string out;
    // On entry to each turn `out` has room for at least one byte per unit still to be read. The
    // ASCII branch relies on this to write without a check.
    out.resize(units.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned cp = units[i];
        if (cp < 0x80) {
            out[n++] = static_cast<char>(cp);
            continue;
        }
        // Four bytes is the longest sequence. Doubling keeps the number of reallocations small for
        // text that is mostly not ASCII.
        if (out.size() < n + 4) out.resize(std::max(out.size() * 2, n + 4));
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            // Also advances `i`, since the pair uses two units.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        if (cp < 0x800) {
            // The branches write all bytes but the last, which is the same for every length and
            // follows below. U+00E9 gives 0xC3 here and 0xA9 there.
            out[n++] = static_cast<char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            out[n++] = static_cast<char>(0xE0 | (cp >> 12));
            out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xF0 | (cp >> 18));
            out[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        // Restores the room that the ASCII branch needs, as this character took more bytes than
        // one per unit.
        if (out.size() < n + (units.size() - i)) out.resize(n + (units.size() - i));
    }
    out.resize(n);
    return out;
}

std::string json_string(std::string_view text) {
    // Gives compact JSON with its quotes. With `replace`, invalid UTF-8 becomes U+FFFD, where the
    // default handler would throw.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace lumor::shell
