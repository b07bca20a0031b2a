#include "shared-signin/src/shared_record.hpp"

#include <limits>
#include <vector>

#include "shared-signin/src/json_text.hpp"
#include "platform/base/utf8.hpp"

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

// Reads a stored text by the JSON grammar itself: every member the record does not know is only
// checked for its grammar and skipped, whatever it holds.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : text_(text), c_(text) {}

    std::optional<SharedRecord> read() {
        // A JSON text is UTF-8 throughout, also inside the members that are skipped.
        if (!base::is_valid_utf8(text_)) return std::nullopt;
        c_.space();
        bool ok = false;
        if (c_.at('{')) {
            ok = object();
        } else if (c_.at('[')) {
            ok = array();
        }
        if (!ok) return std::nullopt;
        c_.space();
        if (!c_.at_end()) return std::nullopt;
        if (!have_[V] || !have_[UserId] || !have_[RefreshToken]) return std::nullopt;
        return record_;
    }

private:
    enum Field { V, UserId, RefreshToken, UpdatedAt, Unknown };

    static Field field_named(std::string_view key) {
        if (key == "v") return V;
        if (key == "user_id") return UserId;
        if (key == "refresh_token") return RefreshToken;
        if (key == "updated_at") return UpdatedAt;
        return Unknown;
    }

    bool object() {
        c_.take('{');
        c_.space();
        if (c_.take('}')) return true;
        for (;;) {
            c_.space();
            std::string key;
            if (!c_.at('"') || !c_.string(&key)) return false;
            c_.space();
            if (!c_.take(':')) return false;
            c_.space();
            if (!member(field_named(key))) return false;
            c_.space();
            if (c_.take('}')) return true;
            if (!c_.take(',')) return false;
        }
    }

    bool array() {
        static constexpr Field ORDER[] = {V, UserId, RefreshToken, UpdatedAt};
        c_.take('[');
        c_.space();
        std::size_t count = 0;
        if (!c_.at(']')) {
            for (;;) {
                c_.space();
                if (count == 4 || !member(ORDER[count])) return false;
                ++count;
                c_.space();
                if (c_.at(']')) break;
                if (!c_.take(',')) return false;
            }
        }
        c_.take(']');
        return count >= 3;
    }

    // The value of one member (or array element) of the top level.
    bool member(Field field) {
        if (field == Unknown) return c_.skip_value();
        if (have_[field]) return false;  // a key of the four given twice
        have_[field] = true;
        switch (field) {
            case V: {
                JsonCursor::Number n;
                if (!c_.number(n) || !n.integer || n.value < 0 || n.value > 255) return false;
                record_.v = static_cast<std::uint8_t>(n.value);
                return true;
            }
            case UpdatedAt: {
                JsonCursor::Number n;
                if (!c_.number(n) || !n.integer) return false;
                record_.updated_at = n.value;
                return true;
            }
            case UserId: return c_.at('"') && c_.string(&record_.user_id);
            case RefreshToken: return c_.at('"') && c_.string(&record_.refresh_token);
            case Unknown: break;
        }
        return false;
    }

    std::string_view text_;
    JsonCursor c_;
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
