// Reading a JSON text by the grammar itself, for the texts the platform's applications share: the
// stored record and the platform's answers. A general JSON library refuses members that a reader
// only skips (a number beyond the double range, an escaped lone surrogate) and hides duplicate
// keys and the kind of a number; here a member that is not used is only checked for its grammar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumor::signin {

class JsonCursor {
public:
    struct Number {
        bool integer = false;  // no fraction, no exponent, within the signed 64-bit range
        std::int64_t value = 0;
    };

    // What a decoded string does with an escaped surrogate that has no partner.
    enum class LoneSurrogate { Replace, Refuse };

    explicit JsonCursor(std::string_view text) : s_(text) {}

    std::size_t position() const { return i_; }
    bool at_end() const { return i_ == s_.size(); }
    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool take(char c);
    // JSON white space: space, tab, line feed, carriage return.
    void space();

    // A string at its opening quotation mark; its escapes decoded into `out` when given.
    bool string(std::string* out, LoneSurrogate lone = LoneSurrogate::Replace);
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number(Number& out);
    // Any JSON value, checked and dropped. Containers are tracked on a heap stack, so that deep
    // nesting cannot exhaust the thread's stack.
    bool skip_value();

private:
    bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
    bool literal(std::string_view word);
    bool member_key();
    std::optional<std::uint32_t> hex4();

    std::string_view s_;
    std::size_t i_ = 0;
};

// Whether the text is one JSON value with optional white space around it, and UTF-8 throughout.
bool is_one_json_value(std::string_view text);

// The members named in `used` of a JSON object text, each as the text of its value; every other
// member is checked by the grammar only and skipped, whatever it holds. None when the text is not
// one JSON value (see is_one_json_value), is not an object, or names a used member twice.
std::optional<std::map<std::string, std::string_view, std::less<>>> used_members(
    std::string_view text, std::initializer_list<std::string_view> used);

// The text of a JSON string value; none for any other value, or for an escaped lone surrogate,
// which has no UTF-8 form.
std::optional<std::string> json_string_value(std::string_view value);

}  // namespace lumor::signin
