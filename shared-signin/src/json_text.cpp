#include "shared-signin/src/json_text.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/base/utf8.hpp"

namespace lumor::signin {

bool JsonCursor::take(char c) {
    if (!at(c)) return false;
    ++i_;
    return true;
}

void JsonCursor::space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
}

bool JsonCursor::skip_value() {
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

bool JsonCursor::member_key() {
    space();
    if (!at('"') || !string(nullptr)) return false;
    space();
    return take(':');
}

bool JsonCursor::literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
}

bool JsonCursor::number(Number& out) {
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
        if (value < (MIN + d) / 10) return true;  // out of range: no integer of ours
        value = value * 10 - d;
    }
    if (!negative && value == MIN) return true;
    out = {true, negative ? value : -value};
    return true;
}

bool JsonCursor::string(std::string* out, LoneSurrogate lone) {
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
                if (code >= 0xD800 && code <= 0xDFFF) {
                    // A surrogate without its partner has no UTF-8 form of its own.
                    if (out && lone == LoneSurrogate::Refuse) return false;
                    code = 0xFFFD;
                }
                if (out) base::append_utf8(*out, code);
                continue;
            }
            default: return false;
        }
        if (out) out->push_back(plain);
    }
}

std::optional<std::uint32_t> JsonCursor::hex4() {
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

bool is_one_json_value(std::string_view text) {
    if (!base::is_valid_utf8(text)) return false;
    JsonCursor cursor(text);
    if (!cursor.skip_value()) return false;
    cursor.space();
    return cursor.at_end();
}

std::optional<std::map<std::string, std::string_view, std::less<>>> used_members(
    std::string_view text, std::initializer_list<std::string_view> used) {
    if (!base::is_valid_utf8(text)) return std::nullopt;
    std::map<std::string, std::string_view, std::less<>> found;
    JsonCursor cursor(text);
    cursor.space();
    if (!cursor.take('{')) return std::nullopt;
    cursor.space();
    if (!cursor.take('}')) {
        for (;;) {
            cursor.space();
            std::string key;
            if (!cursor.at('"') || !cursor.string(&key)) return std::nullopt;
            cursor.space();
            if (!cursor.take(':')) return std::nullopt;
            cursor.space();
            const std::size_t start = cursor.position();
            if (!cursor.skip_value()) return std::nullopt;
            if (std::find(used.begin(), used.end(), key) != used.end()) {
                // Which of two values would count is anybody's guess.
                if (!found.emplace(key, text.substr(start, cursor.position() - start)).second) return std::nullopt;
            }
            cursor.space();
            if (cursor.take('}')) break;
            if (!cursor.take(',')) return std::nullopt;
        }
    }
    cursor.space();
    if (!cursor.at_end()) return std::nullopt;
    return found;
}

std::optional<std::string> json_string_value(std::string_view value) {
    JsonCursor cursor(value);
    std::string text;
    if (!cursor.at('"') || !cursor.string(&text, JsonCursor::LoneSurrogate::Refuse) || !cursor.at_end()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace lumor::signin
