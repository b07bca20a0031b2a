/*
 * Compiles a glob pattern into a list of tokens and matches whole strings against it. Pattern and
 * label go through the same code point reader, so "?" and a class take one character and not one
 * byte. Compiling fails on a class that is unclosed or has a reversed range. The compiled form is
 * shared and const, and matching keeps its state in local variables.
 */
#include <string>
#include <vector>

#include "platform/url/url.hpp"

namespace lumor::url {
namespace {

// Reads one UTF-8 code point; the input is treated byte-wise where it is not well formed.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string falls back to a single byte, which keeps the
    // reads below in bounds.
    if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
    for (int k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) len = 1;
    // The mask strips the length marker from the lead byte: for three bytes 0xFF >> 4 leaves the
    // low four bits.
    char32_t cp = len == 1 ? b : (b & (0xFF >> (len + 1)));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(len);
    return cp;
}

}  // namespace

struct Glob::Compiled {
    enum class Kind { Literal, Any, Star, Class };
    struct Range {
        char32_t lo, hi;
    };
    struct Token {
        Kind kind;
        char32_t ch = 0;
        bool negated = false;
        std::vector<Range> ranges;
    };
    std::string source;
    std::vector<Token> tokens;

    bool class_matches(const Token& t, char32_t c) const {
        bool in = false;
        for (const Range& r : t.ranges)
            if (c >= r.lo && c <= r.hi) in = true;
        // A negated class matches exactly when no range held the character.
        return in != t.negated;
    }
};

Glob::Glob(std::shared_ptr<const Compiled> c) : c_(std::move(c)) {}

const std::string& Glob::source() const { return c_->source; }

Result<Glob> Glob::compile(std::string_view pattern) {
    auto c = std::make_shared<Compiled>();
    c->source = std::string(pattern);
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < pattern.size();) cps.push_back(next_code_point(pattern, i));
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t ch = cps[i];
        Compiled::Token t{};
        if (ch == '*') {
            // Consecutive stars match what one star matches.
            if (!c->tokens.empty() && c->tokens.back().kind == Compiled::Kind::Star) continue;
            t.kind = Compiled::Kind::Star;
        } else if (ch == '?') {
            t.kind = Compiled::Kind::Any;
        } else if (ch == '[') {
            std::size_t j = i + 1;
            t.kind = Compiled::Kind::Class;
            if (j < cps.size() && cps[j] == '!') {
                t.negated = true;
                ++j;
            }
            // Marks the first member's place, so "[]a]" holds "]" and "a", while "[]" stays
            // unclosed and fails.
            const std::size_t first = j;
            bool closed = false;
            while (j < cps.size()) {
                // A "]" right after "[" or "[!" is a member, not the end.
                if (cps[j] == ']' && j > first) {
                    closed = true;
                    break;
                }
                char32_t lo = cps[j];
                // A "-" makes a range only with a member on both sides; in "[a-]" it is a plain
                // member.
                if (j + 2 < cps.size() && cps[j + 1] == '-' && cps[j + 2] != ']') {
                    const char32_t hi = cps[j + 2];
                    if (hi < lo) return Result<Glob>::failure("invalid glob \"" + c->source + "\": range out of order");
                    t.ranges.push_back({lo, hi});
                    j += 3;
                } else {
                    t.ranges.push_back({lo, lo});
                    ++j;
                }
            }
            if (!closed) return Result<Glob>::failure("invalid glob \"" + c->source + "\": unclosed \"[\"");
            // Leaves i on the closing "]", which the loop's own step then passes.
            i = j;
        } else {
            t.kind = Compiled::Kind::Literal;
            t.ch = ch;
        }
        c->tokens.push_back(std::move(t));
    }
    return Glob(std::move(c));
}

bool Glob::matches(std::string_view label) const {
    std::vector<char32_t> s;
    for (std::size_t i = 0; i < label.size();) s.push_back(next_code_point(label, i));
    const auto& tokens = c_->tokens;
    // Greedy matching with one backtrack point per star: linear in practice, never exponential.
    std::size_t ti = 0, si = 0;
    // SIZE_MAX means that no star has been met yet, so a mismatch is final.
    std::size_t star_t = SIZE_MAX, star_s = 0;
    while (si < s.size()) {
        if (ti < tokens.size()) {
            const auto& t = tokens[ti];
            bool ok = false;
            switch (t.kind) {
                case Compiled::Kind::Star:
                    // The star first takes nothing. A later star replaces this backtrack point,
                    // since an earlier one need not be tried again.
                    star_t = ti++;
                    star_s = si;
                    continue;
                case Compiled::Kind::Any: ok = true; break;
                case Compiled::Kind::Literal: ok = t.ch == s[si]; break;
                case Compiled::Kind::Class: ok = c_->class_matches(t, s[si]); break;
            }
            if (ok) {
                ++ti;
                ++si;
                continue;
            }
        }
        if (star_t == SIZE_MAX) return false;
        // Lets the last star take one more character and retries what follows it. For "a*b" on
        // "axbb" the star grows from "" to "x" to "xb", and then the final "b" matches.
        ti = star_t + 1;
        si = ++star_s;
    }
    while (ti < tokens.size() && tokens[ti].kind == Compiled::Kind::Star) ++ti;
    // Only trailing stars can match nothing, so any other token left over means the label was too
    // short.
    return ti == tokens.size();
}

}  // namespace lumor::url
