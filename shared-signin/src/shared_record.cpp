#include "shared-signin/src/shared_record.hpp"

#include <limits>
#include <nlohmann/json.hpp>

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

// Reads a stored text event by event, so that duplicate keys and the kind of every number are
// visible (a DOM would merge the one and convert the other). Returning false ends the parse.
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<SharedRecord> result() const {
        if (!finished_ || !have_v_ || !have_user_id_ || !have_refresh_token_) return std::nullopt;
        return record_;
    }

    bool null() override { return scalar(Kind::Other); }
    bool boolean(bool) override { return scalar(Kind::Other); }
    bool number_integer(number_integer_t value) override {
        integer_ = value;
        return scalar(Kind::Integer);
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return scalar(Kind::Other);
        }
        integer_ = static_cast<std::int64_t>(value);
        return scalar(Kind::Integer);
    }
    // A fraction, an exponent, or an integer outside 64 bits.
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
    bool string(string_t& value) override {
        string_ = std::move(value);
        return scalar(Kind::String);
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            shape_ = Shape::Object;
        } else if (!open_nested()) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool end_object() override { return close(); }
    bool key(string_t& key) override {
        if (depth_ != 1) return true;
        field_ = field_named(key);
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            shape_ = Shape::Array;
        } else if (!open_nested()) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool end_array() override {
        if (depth_ == 1 && shape_ == Shape::Array && elements_ < 3) return false;
        return close();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    enum class Kind { Integer, String, Other };
    enum class Shape { None, Object, Array };
    enum class Field { V, UserId, RefreshToken, UpdatedAt, Unknown };

    static Field field_named(std::string_view key) {
        if (key == "v") return Field::V;
        if (key == "user_id") return Field::UserId;
        if (key == "refresh_token") return Field::RefreshToken;
        if (key == "updated_at") return Field::UpdatedAt;
        return Field::Unknown;
    }

    // The field the value now arriving at the top level belongs to; Unknown is skipped.
    std::optional<Field> top_level_field() {
        if (shape_ == Shape::Object) return field_;
        static constexpr Field ORDER[] = {Field::V, Field::UserId, Field::RefreshToken, Field::UpdatedAt};
        if (elements_ >= 4) return std::nullopt;
        return ORDER[elements_++];
    }

    // An object or array inside the top level: only an unknown member may hold one.
    bool open_nested() {
        if (depth_ == 1) {
            const auto field = top_level_field();
            if (!field || *field != Field::Unknown) return false;
        }
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ == 0) finished_ = true;
        return true;
    }

    bool scalar(Kind kind) {
        if (depth_ == 0) return false;  // a bare string, number or literal is no record
        if (depth_ > 1) return true;    // inside a skipped member
        const auto field = top_level_field();
        if (!field) return false;
        switch (*field) {
            case Field::Unknown: return true;
            case Field::V:
                if (have_v_ || kind != Kind::Integer || integer_ < 0 || integer_ > 255) return false;
                record_.v = static_cast<std::uint8_t>(integer_);
                have_v_ = true;
                return true;
            case Field::UserId:
                if (have_user_id_ || kind != Kind::String) return false;
                record_.user_id = std::move(string_);
                have_user_id_ = true;
                return true;
            case Field::RefreshToken:
                if (have_refresh_token_ || kind != Kind::String) return false;
                record_.refresh_token = std::move(string_);
                have_refresh_token_ = true;
                return true;
            case Field::UpdatedAt:
                if (have_updated_at_ || kind != Kind::Integer) return false;
                record_.updated_at = integer_;
                have_updated_at_ = true;
                return true;
        }
        return false;
    }

    SharedRecord record_{.v = 0};
    Shape shape_ = Shape::None;
    Field field_ = Field::Unknown;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    std::int64_t integer_ = 0;
    std::string string_;
    bool have_v_ = false;
    bool have_user_id_ = false;
    bool have_refresh_token_ = false;
    bool have_updated_at_ = false;
    bool finished_ = false;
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

bool is_plain_json_text(std::string_view text) {
    // The JSON library ends its input at a NUL byte and skips a leading byte order mark; neither
    // is white space, so a text holding one is not a single JSON value.
    return text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
    if (!is_plain_json_text(text)) return std::nullopt;
    RecordReader reader;
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    auto record = reader.result();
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
