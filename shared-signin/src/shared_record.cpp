#include "shared-signin/src/shared_record.hpp"

#include <limits>
#include <vector>

#include "shared-signin/src/utf8.hpp"

namespace lumor::signin {
namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(HEX[c >> 4]);
                    out.push_back(HEX[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

// Reads a stored text by the JSON grammar itself. A general JSON library would refuse members
// that the record skips (a number beyond the double range, an escaped lone surrogate) and would
// hide duplicate keys and the kind of a number; here every member the record does not know is
// only checked for its grammar and skipped, whatever it holds.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : s_(text) {}

    std::optional<SharedRecord> read() {
        // A JSON text is UTF-8 throughout, also inside the members that are skipped.
        if (!is_valid_utf8(s_)) return std::nullopt;
        space();
        bool ok = false;
        if (at('{')) {
            ok = object();
        } else if (at('[')) {
            ok = array();
        }
        if (!ok) return std::nullopt;
        space();
        if (i_ != s_.size()) return std::nullopt;
        if (!have_[V] || !have_[UserId] || !have_[RefreshToken]) return std::nullopt;
        return record_;
    }

private:
    enum Field { V, UserId, RefreshToken, UpdatedAt, Unknown };

    struct Number {
        bool integer = false;  // no fraction, no exponent, within the signed 64-bit range
        std::int64_t value = 0;
    };

    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    bool take(char c) {
        if (!at(c)) return false;
        ++i_;
        return true;
    }

    static Field field_named(std::string_view key) {
        if (key == "v") return V;
        if (key == "user_id") return UserId;
        if (key == "refresh_token") return RefreshToken;
        if (key == "updated_at") return UpdatedAt;
        return Unknown;
    }

    bool object() {
        ++i_;
        space();
        if (take('}')) return true;
        for (;;) {
            space();
            std::string key;
            if (!at('"') || !string(&key)) return false;
            space();
            if (!take(':')) return false;
            space();
            if (!member(field_named(key))) return false;
            space();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

    bool array() {
        static constexpr Field ORDER[] = {V, UserId, RefreshToken, UpdatedAt};
        ++i_;
        space();
        std::size_t count = 0;
        if (!at(']')) {
            for (;;) {
                space();
                if (count == 4 || !member(ORDER[count])) return false;
                ++count;
                space();
                if (at(']')) break;
                if (!take(',')) return false;
            }
        }
        ++i_;
        return count >= 3;
    }

    // The value of one member (or array element) of the top level.
    bool member(Field field) {
        if (field == Unknown) return skip_value();
        if (have_[field]) return false;  // a key of the four given twice
        have_[field] = true;
        switch (field) {
            case V: {
                Number n;
                if (!number(n) || !n.integer || n.value < 0 || n.value > 255) return false;
                record_.v = static_cast<std::uint8_t>(n.value);
                return true;
            }
            case UpdatedAt: {
                Number n;
                if (!number(n) || !n.integer) return false;
                record_.updated_at = n.value;
                return true;
            }
            case UserId: return at('"') && string(&record_.user_id);
            case RefreshToken: return at('"') && string(&record_.refresh_token);
            case Unknown: break;
        }
        return false;
    }

    // Any JSON value, checked and dropped. Containers are tracked on a heap stack, so that deep
    // nesting cannot exhaust the thread's stack.
    bool skip_value() {
        std::vector<char> open;
        for (;;) {
            space();
            if (at('{') || at('[')) {
                const char opener = s_[i_++];
                space();
                if (!take(opener == '{' ? '}' : ']')) {
                    open.push_back(opener);
                    if (opener == '{' && !member_key()) return false;
                    continue;
                }
            } else if (at('"')) {
                if (!string(nullptr)) return false;
            } else if (at('-') || digit()) {
                Number n;
                if (!number(n)) return false;
            } else if (!literal("true") && !literal("false") && !literal("null")) {
                return false;
            }
            // A value is complete: close what ends here, or go on to the next element.
            for (;;) {
                if (open.empty()) return true;
                space();
                const char closer = open.back() == '{' ? '}' : ']';
                if (take(closer)) {
                    open.pop_back();
                    continue;
                }
                if (!take(',')) return false;
                if (open.back() == '{' && !member_key()) return false;
                break;
            }
        }
    }

    // A key and its colon inside a skipped object.
    bool member_key() {
        space();
        if (!at('"') || !string(nullptr)) return false;
        space();
        return take(':');
    }

    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number(Number& out) {
        const bool negative = take('-');
        if (!digit()) return false;
        const std::size_t first = i_;
        if (!take('0')) {
            while (digit()) ++i_;
        }
        const std::string_view digits = s_.substr(first, i_ - first);
        bool integer = true;
        if (take('.')) {
            if (!digit()) return false;
            while (digit()) ++i_;
            integer = false;
        }
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digit()) return false;
            while (digit()) ++i_;
            integer = false;
        }
        out = {};
        if (!integer) return true;
        // Accumulated on the negative side, which holds one value more.
        constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
        std::int64_t value = 0;
        for (const char c : digits) {
            const int d = c - '0';
            if (value < (MIN + d) / 10) return true;  // out of range: not an integer of the record
            value = value * 10 - d;
        }
        if (!negative && value == MIN) return true;
        out = {true, negative ? value : -value};
        return true;
    }

    // A string at the opening quotation mark; its escapes decoded into `out` when given.
    bool string(std::string* out) {
        ++i_;
        for (;;) {
            if (i_ >= s_.size()) return false;
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                if (out) out->push_back(static_cast<char>(c));
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            char plain = 0;
            switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u': {
                    auto unit = hex4();
                    if (!unit) return false;
                    std::uint32_t code = *unit;
                    if (code >= 0xD800 && code <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                        const std::size_t back = i_;
                        i_ += 2;
                        const auto low = hex4();
                        if (!low) return false;
                        if (*low >= 0xDC00 && *low <= 0xDFFF) {
                            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            i_ = back;  // the next escape stands on its own
                        }
                    }
                    // A surrogate without its partner has no UTF-8 form of its own.
                    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
                    if (out) append_utf8(*out, code);
                    continue;
                }
                default: return false;
            }
            if (out) out->push_back(plain);
        }
    }

    std::optional<std::uint32_t> hex4() {
        if (s_.size() - i_ < 4) return std::nullopt;
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            value <<= 4;
            if (h >= '0' && h <= '9') {
                value |= static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                value |= static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                value |= static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }

    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    SharedRecord record_{.v = 0};
    bool have_[4] = {};
};

}  // namespace

bool check_token_chars(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_ascii_alnum(c)) continue;
        switch (c) {
            case '+': case '-': case '.': case '/': case '=': case '_': case '~': continue;
            default: return false;
        }
    }
    return true;
}

bool check_user_id(std::string_view user_id) {
    if (user_id.empty() || user_id.size() > USER_ID_MAX) return false;
    for (const char ch : user_id) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_ascii_alnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

bool check_refresh_token(std::string_view refresh_token) {
    return refresh_token.size() >= REFRESH_TOKEN_MIN && refresh_token.size() <= REFRESH_TOKEN_MAX &&
           check_token_chars(refresh_token);
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
    if (!check_user_id(user_id)) return std::nullopt;
    if (!check_refresh_token(refresh_token)) return std::nullopt;
    return SharedRecord{
        .v = 1, .user_id = std::string(user_id), .refresh_token = std::string(refresh_token), .updated_at = now_ms()};
}

std::string shared_record_json(const SharedRecord& record) {
    std::string out = "{\"v\":";
    out += std::to_string(record.v);
    out += ",\"user_id\":";
    append_json_string(out, record.user_id);
    out += ",\"refresh_token\":";
    append_json_string(out, record.refresh_token);
    out += ",\"updated_at\":";
    out += std::to_string(record.updated_at);
    out += '}';
    return out;
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
    auto record = RecordReader(text).read();
    if (!record || record->v != 1 || !check_user_id(record->user_id) ||
        !check_refresh_token(record->refresh_token)) {
        return std::nullopt;
    }
    return record;
}

std::int64_t epoch_ms(const timespec& wall) {
    if (wall.tv_sec < 0) return 0;
    constexpr std::int64_t MAX_SECONDS = std::numeric_limits<std::int64_t>::max() / 1000;
    if (wall.tv_sec >= MAX_SECONDS) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(wall.tv_sec) * 1000 + wall.tv_nsec / 1'000'000;
}

std::int64_t now_ms() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    return epoch_ms(wall);
}

}  // namespace lumor::signin
