// The URL pattern subset: constructor-string parsing as the URL Pattern standard does it, then
// components made of fixed text and "*" wildcards, matched against the parsed URL's components.
#include <unicode/uchar.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/utf8.hpp"
#include "platform/url/encode_sets.hpp"
#include "platform/url/host.hpp"
#include "platform/url/url.hpp"
#include "platform/url/url_record.hpp"

namespace lumor::url {
namespace {

using namespace detail;

// Carries a message from the tokenizer, canonicalize and compile_component up to
// UrlPattern::compile, which catches it and returns it as a failed Result. Code that calls these
// helpers outside that try block would let an exception out of the module.
struct PatternError {
    std::string what;
};

// ---- code points ----

// Ill-formed bytes read as U+FFFD, one for each maximal subpart.
std::u32string to_u32(std::string_view s) {
    std::u32string out;
    // The loop moves on by the decoded length, so it ends only if read_utf8 reports at least one
    // byte for ill-formed input too.
    while (!s.empty()) {
        const base::Utf8Step step = base::read_utf8(s);
        out += step.valid() ? step.code_point : U'\uFFFD';
        s.remove_prefix(step.length);
    }
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t cp : s) base::append_utf8(out, cp);
    return out;
}

bool is_name_start(char32_t c) {
    if (c < 0x80) return is_ascii_alpha(static_cast<int>(c)) || c == '$' || c == '_';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
}
// Wider than is_name_start: digits and the zero-width joiner and non-joiner may continue a name
// but not begin one. This is why ":8080" is not read as a name, while ":a1" is.
bool is_name_part(char32_t c) {
    if (c < 0x80) return is_ascii_alnum(static_cast<int>(c)) || c == '$' || c == '_';
    return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// ---- tokenizer ----

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

// The value leaves out the syntax around it: the backslash of an escaped character, the colon of a
// name, the parentheses of a regexp. The index still points at that leading syntax, so slicing the
// input between two indexes gives back the text as written.
struct Token {
    TokenType type;
    std::size_t index;  // code point index into the input
    std::u32string value;
};

std::vector<Token> tokenize(const std::u32string& in, bool strict) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = in.size();
    // The token's index is taken from i before i moves to next, so the two statements must stay in
    // this order.
    auto add = [&](TokenType t, std::size_t next, std::size_t value_pos, std::size_t value_len) {
        tokens.push_back({t, i, in.substr(value_pos, value_len)});
        i = next;
    };
    auto error = [&](std::size_t next, std::size_t value_pos) {
        if (strict) throw PatternError{"invalid pattern syntax"};
        add(TokenType::InvalidChar, next, value_pos, next - value_pos);
    };
    while (i < n) {
        const char32_t c = in[i];
        if (c == '*') { add(TokenType::Asterisk, i + 1, i, 1); continue; }
        if (c == '+' || c == '?') { add(TokenType::OtherModifier, i + 1, i, 1); continue; }
        if (c == '\\') {
            if (i == n - 1) { error(i + 1, i); continue; }
            add(TokenType::EscapedChar, i + 2, i + 1, 1);
            continue;
        }
        if (c == '{') { add(TokenType::Open, i + 1, i, 1); continue; }
        if (c == '}') { add(TokenType::Close, i + 1, i, 1); continue; }
        if (c == ':') {
            std::size_t pos = i + 1;
            const std::size_t start = pos;
            while (pos < n && (pos == start ? is_name_start(in[pos]) : is_name_part(in[pos]))) ++pos;
            // A colon with no name start after it is an error token holding ":", which is_char
            // later accepts as a delimiter. In "data:foo" the colon becomes part of the name "foo"
            // instead, so a scheme delimiter there has to be written "\:".
            if (pos == start) { error(i + 1, i); continue; }
            add(TokenType::Name, pos, start, pos - start);
            continue;
        }
        if (c == '(') {
            // Finds the parenthesis that closes the group by counting depth. For "(a(?:b))" the
            // depth goes 1, 2, 1, 0, pos stops at 8, and the value is the 6 characters "a(?:b)".
            // Non-ASCII text, a leading "?" and an inner group without "(?" are errors.
            int depth = 1;
            std::size_t pos = i + 1;
            const std::size_t start = pos;
            bool bad = false;
            while (pos < n) {
                const char32_t r = in[pos];
                if (r >= 0x80) { bad = true; break; }
                if (pos == start && r == '?') { bad = true; break; }
                if (r == '\\') {
                    if (pos == n - 1) { bad = true; break; }
                    if (in[pos + 1] >= 0x80) { bad = true; break; }
                    // Both characters of an escape are skipped together, so "\)" does not close
                    // the group.
                    pos += 2;
                    continue;
                }
                if (r == ')') {
                    if (--depth == 0) { ++pos; break; }
                } else if (r == '(') {
                    ++depth;
                    if (pos == n - 1) { bad = true; break; }
                    if (in[pos + 1] != '?') { bad = true; break; }
                }
                ++pos;
            }
            if (bad) { error(i + 1, i); continue; }
            if (depth != 0) { error(i + 1, i); continue; }
            // pos is one past the closing parenthesis here, hence the extra 1. An empty group "()"
            // gives 0 and is an error.
            const std::size_t len = pos - start - 1;
            if (len == 0) { error(i + 1, i); continue; }
            add(TokenType::Regexp, pos, start, len);
            continue;
        }
        add(TokenType::Char, i + 1, i, 1);
    }
    // The index n lets the last component be sliced up to the end of the input, and the token
    // itself lets later code look one token ahead without a bounds check.
    tokens.push_back({TokenType::End, n, {}});
    return tokens;
}

// ---- components ----

// A compiled component: fixed text and full wildcards, matched against the whole component.
struct Component {
    struct Piece {
        bool star;
        std::string text;
    };
    // compile_component never puts two stars next to each other. An empty list matches the empty
    // string and nothing else.
    std::vector<Piece> pieces;

    // On a mismatch the latest star takes one more byte and matching resumes after it. For "*b"
    // against "abb", the star first takes "a", "b" matches, one byte is left over, so the star
    // grows to "ab" and the last "b" matches. Earlier stars need no retry, since the latest one
    // can absorb whatever they would have taken.
    bool matches(std::string_view s) const {
        // Greedy with one backtrack point per star.
        std::size_t pi = 0, si = 0;
        std::size_t star_p = SIZE_MAX, star_s = 0;
        for (;;) {
            if (pi < pieces.size()) {
                const Piece& p = pieces[pi];
                if (p.star) {
                    star_p = pi++;
                    star_s = si;
                    continue;
                }
                if (s.substr(si, p.text.size()) == p.text) {
                    si += p.text.size();
                    ++pi;
                    continue;
                }
            } else if (si == s.size()) {
                return true;
            }
            // Fails when there is no star to grow or the star already reaches the end. This also
            // keeps si at or below s.size(), which substr requires.
            if (star_p == SIZE_MAX || star_s >= s.size()) return false;
            pi = star_p + 1;
            si = ++star_s;
        }
    }
};

enum class Canon { Protocol, Username, Password, Hostname, Ipv6Hostname, Port, Pathname, OpaquePathname, Search, Hash };

// Brings fixed pattern text into the form a parsed URL's component has, because matches compares
// bytes exactly. It sees one run of text between stars at a time, so "*.example.com" passes in
// ".example.com". Text that cannot occur in the component throws PatternError.
std::string canonicalize(const std::string& value, Canon kind, const std::string& component_name) {
    // The Protocol and Pathname cases read value[0], so empty text has to leave here.
    if (value.empty()) return value;
    auto bad = [&] { return PatternError{"invalid " + component_name + " \"" + value + "\""}; };
    std::string out;
    switch (kind) {
        case Canon::Protocol:
            // This applies to each run of text, so "*-x" is refused because the run after the star
            // begins with "-".
            if (!is_ascii_alpha(value[0])) throw bad();
            for (char ch : value) {
                if (!is_ascii_alnum(ch) && ch != '+' && ch != '-' && ch != '.') throw bad();
                out += ascii_lower(ch);
            }
            return out;
        case Canon::Username:
        case Canon::Password:
            append_encoded(out, value, USERINFO_SET);
            return out;
        case Canon::Hostname: {
            // Text that would need decoding or that ends a host is no host pattern; in particular a
            // percent-encoded look-alike in a grant text is refused, not decoded.
            for (char ch : value)
                if (std::string_view("\t\n\r #%/:<>?@[\\]^|").find(ch) != std::string_view::npos) throw bad();
            ParsedHost h = parse_host(value, false);
            if (!h.ok) throw bad();
            return h.serialized;
        }
        case Canon::Ipv6Hostname:
            // The address is checked character by character and lower-cased, not parsed, since a
            // run may be just a fragment of an address when the pattern has stars.
            for (char ch : value) {
                if (!is_ascii_hex(ch) && ch != '[' && ch != ']' && ch != ':') throw bad();
                out += ascii_lower(ch);
            }
            return out;
        case Canon::Port: {
            // The number is rebuilt, so "0080" becomes "80". Checking the limit after each digit
            // keeps v at 655359 or less, so a long digit string cannot overflow it.
            long v = 0;
            for (char ch : value) {
                if (!is_ascii_digit(ch)) throw bad();
                v = v * 10 + (ch - '0');
                if (v > 65535) throw bad();
            }
            return std::to_string(v);
        }
        case Canon::Pathname: {
            // Text that follows a star may start in the middle of a segment. The "/-" prefix gives
            // it a segment to belong to, so "./x" goes through as "/-./x" and its "." is not taken
            // for a dot segment. The prefix is cut off again afterwards.
            const bool leading_slash = value[0] == '/';
            std::string result = serialize_path_override(leading_slash ? value : "/-" + value);
            // Dot segments can eat the "/-" put in front; what is left of it then is nothing.
            if (leading_slash) return result;
            return result.size() > 2 ? result.substr(2) : std::string();
        }
        case Canon::OpaquePathname:
            // An opaque path has no segments, so the text is encoded without any slash or dot
            // handling.
            append_encoded(out, value, C0_CONTROL_SET);
            return out;
        case Canon::Search:
            append_encoded(out, value, SPECIAL_QUERY_SET);
            return out;
        case Canon::Hash:
            append_encoded(out, value, FRAGMENT_SET);
            return out;
    }
    return out;
}

// Parses one component's pattern string; only fixed text and "*" are part of the supported subset.
Component compile_component(const std::string& pattern, Canon kind, const std::string& component_name) {
    Component comp;
    std::vector<Token> tokens;
    const std::u32string cps = to_u32(pattern);
    try {
        // Strict here, unlike the pass over the whole constructor string, so a colon that starts
        // no name must be escaped inside a component. An IPv6 host is therefore written "[\:\:1]".
        // The error is rethrown to name the component.
        tokens = tokenize(cps, true);
    } catch (const PatternError&) {
        throw PatternError{"invalid " + component_name + " pattern \"" + pattern + "\""};
    }
    // Collects neighbouring characters so that canonicalize sees a whole run. A host, a port
    // number or a dot segment cannot be judged one character at a time.
    std::u32string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        std::string text = canonicalize(to_utf8(pending), kind, component_name);
        pending.clear();
        if (!text.empty()) {
            if (!comp.pieces.empty() && !comp.pieces.back().star)
                comp.pieces.back().text += text;
            else
                comp.pieces.push_back({false, std::move(text)});
        }
    };
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const Token& tok = tokens[t];
        switch (tok.type) {
            case TokenType::Char:
            case TokenType::EscapedChar:
                pending += tok.value;
                break;
            case TokenType::Asterisk:
                // Reading t + 1 is in range because the End token follows the last asterisk. A
                // star followed by "?" or "+" is a repeat modifier, not a wildcard beside literal
                // text.
                if (tokens[t + 1].type == TokenType::OtherModifier)
                    throw PatternError{"unsupported " + component_name + " pattern \"" + pattern +
                                       "\": only fixed text and \"*\" are supported"};
                flush();
                // Consecutive stars collapse, so "**" equals "*". The same happens when the text
                // between two stars canonicalizes to nothing.
                if (comp.pieces.empty() || !comp.pieces.back().star) comp.pieces.push_back({true, {}});
                break;
            case TokenType::End:
                flush();
                break;
            // Groups, names, regexps and modifiers outside an escape end up here. The constructor
            // parser steps over them, but a component that contains one is refused.
            default:
                throw PatternError{"unsupported " + component_name + " pattern \"" + pattern +
                                   "\": only fixed text and \"*\" are supported"};
        }
    }
    return comp;
}

// ---- constructor string parser ----

enum class PState { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };
constexpr int NUM_FIELDS = 8;  // protocol .. hash, in PState order starting at Protocol (Authority skipped)

// The numbers must agree with the Field enum, as both index the same array. Init, Authority and
// Done own no field and give -1, so change_state must exclude them before indexing.
int field_of(PState s) {
    switch (s) {
        case PState::Protocol: return 0;
        case PState::Username: return 1;
        case PState::Password: return 2;
        case PState::Hostname: return 3;
        case PState::Port: return 4;
        case PState::Pathname: return 5;
        case PState::Search: return 6;
        case PState::Hash: return 7;
        default: return -1;
    }
}
enum Field { PROTOCOL = 0, USERNAME, PASSWORD, HOSTNAME, PORT, PATHNAME, SEARCH, HASH };

using Init = std::array<std::optional<std::string>, NUM_FIELDS>;

// Asks whether the pattern could match some special scheme, not whether it names one: "http*" and
// "*" both count as special.
bool protocol_matches_special_scheme(const Component& c) {
    for (const char* s : {"ftp", "file", "http", "https", "ws", "wss"})
        if (c.matches(s)) return true;
    return false;
}

// Splits a constructor string into raw component patterns with a state machine over the tokens. A
// parser object is good for one parse() call, since its position and state are not reset.
class ConstructorParser {
public:
    explicit ConstructorParser(std::string_view input) : input_(to_u32(input)), tokens_(tokenize(input_, false)) {}

    Init parse() {
        while (index_ < tokens_.size()) {
            // rewind and change_state set this to 0, so the token they land on is examined in the
            // new state instead of being stepped over.
            increment_ = 1;
            if (tokens_[index_].type == TokenType::End) {
                // No scheme delimiter was found, so the string is relative. It is read again from
                // the start as a hash, search or path, and PROTOCOL stays unset.
                if (state_ == PState::Init) {
                    rewind();
                    if (is_hash_prefix())
                        change_state(PState::Hash, 1);
                    else if (is_search_prefix())
                        change_state(PState::Search, 1);
                    else
                        change_state(PState::Pathname, 0);
                    index_ += increment_;
                    continue;
                }
                if (state_ == PState::Authority) {
                    rewind_and_set(PState::Hostname);
                    index_ += increment_;
                    continue;
                }
                change_state(PState::Done, 0);
                break;
            }
            // Tokens inside braces are passed over, so a delimiter within a group does not end the
            // component.
            if (tokens_[index_].type == TokenType::Open) {
                ++group_depth_;
                index_ += increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (tokens_[index_].type == TokenType::Close) {
                    --group_depth_;
                } else {
                    index_ += increment_;
                    continue;
                }
            }
            switch (state_) {
                case PState::Init:
                    if (is_char(index_, U":")) rewind_and_set(PState::Protocol);
                    break;
                case PState::Protocol:
                    if (is_char(index_, U":")) {
                        // The scheme is compiled early because it steers the rest: a special
                        // scheme is followed by an authority even without "//", and its missing
                        // path defaults to "/".
                        special_ = protocol_matches_special_scheme(
                            compile_component(make_component_string(), Canon::Protocol, "protocol"));
                        PState next = PState::Pathname;
                        std::size_t skip = 1;
                        if (is_char(index_ + 1, U"/") && is_char(index_ + 2, U"/")) {
                            next = PState::Authority;
                            skip = 3;
                        } else if (special_) {
                            next = PState::Authority;
                        }
                        change_state(next, skip);
                    }
                    break;
                case PState::Authority:
                    if (is_char(index_, U"@"))
                        rewind_and_set(PState::Username);
                    else if (is_char(index_, U"/") || is_search_prefix() || is_hash_prefix())
                        rewind_and_set(PState::Hostname);
                    break;
                case PState::Username:
                    if (is_char(index_, U":"))
                        change_state(PState::Password, 1);
                    else if (is_char(index_, U"@"))
                        change_state(PState::Hostname, 1);
                    break;
                case PState::Password:
                    if (is_char(index_, U"@")) change_state(PState::Hostname, 1);
                    break;
                case PState::Hostname:
                    if (is_char(index_, U"["))
                        ++ipv6_depth_;
                    else if (is_char(index_, U"]"))
                        --ipv6_depth_;
                    else if (is_char(index_, U":") && ipv6_depth_ == 0)
                        change_state(PState::Port, 1);
                    else if (is_char(index_, U"/"))
                        change_state(PState::Pathname, 0);
                    else if (is_search_prefix())
                        change_state(PState::Search, 1);
                    else if (is_hash_prefix())
                        change_state(PState::Hash, 1);
                    break;
                case PState::Port:
                    if (is_char(index_, U"/"))
                        change_state(PState::Pathname, 0);
                    else if (is_search_prefix())
                        change_state(PState::Search, 1);
                    else if (is_hash_prefix())
                        change_state(PState::Hash, 1);
                    break;
                case PState::Pathname:
                    if (is_search_prefix())
                        change_state(PState::Search, 1);
                    else if (is_hash_prefix())
                        change_state(PState::Hash, 1);
                    break;
                case PState::Search:
                    if (is_hash_prefix()) change_state(PState::Hash, 1);
                    break;
                case PState::Hash:
                case PState::Done:
                    break;
            }
            index_ += increment_;
        }
        if (result_[HOSTNAME] && !result_[PORT]) result_[PORT] = std::string();
        return result_;
    }

private:
    const Token& safe_token(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : tokens_.back(); }

    // An escaped or invalid character counts as a delimiter just like a plain one. A star,
    // modifier or name token does not.
    bool is_char(std::size_t i, std::u32string_view value) const {
        const Token& t = safe_token(i);
        if (t.value != value) return false;
        return t.type == TokenType::Char || t.type == TokenType::EscapedChar || t.type == TokenType::InvalidChar;
    }
    bool is_hash_prefix() const { return is_char(index_, U"#"); }
    bool is_search_prefix() const {
        if (is_char(index_, U"?")) return true;
        if (tokens_[index_].value != U"?") return false;
        if (index_ == 0) return true;
        const TokenType prev = safe_token(index_ - 1).type;
        return !(prev == TokenType::Name || prev == TokenType::Regexp || prev == TokenType::Close ||
                 prev == TokenType::Asterisk);
    }
    // Slices the input as written, from the component's first token up to but not including the
    // current one. Escapes survive, which compile_component needs when it tokenizes the text
    // again.
    std::string make_component_string() const {
        const std::size_t end = tokens_[index_].index;
        const std::size_t begin = safe_token(component_start_).index;
        return to_utf8(std::u32string_view(input_).substr(begin, end - begin));
    }
    void rewind() {
        index_ = component_start_;
        increment_ = 0;
    }
    void rewind_and_set(PState s) {
        rewind();
        state_ = s;
    }
    // Stores the component being left, fills in those being skipped, then moves past the
    // delimiter. Storing must come first, since the slice depends on the old index_ and
    // component_start_. A skip of 0 keeps the delimiter, as with the "/" that begins a path.
    void change_state(PState next, std::size_t skip) {
        if (state_ != PState::Init && state_ != PState::Authority && state_ != PState::Done)
            result_[field_of(state_)] = make_component_string();
        if (state_ != PState::Init && next != PState::Done) {
            const bool early = state_ == PState::Protocol || state_ == PState::Authority ||
                               state_ == PState::Username || state_ == PState::Password;
            const bool up_to_port = early || state_ == PState::Hostname || state_ == PState::Port;
            if (early &&
                (next == PState::Port || next == PState::Pathname || next == PState::Search || next == PState::Hash) &&
                !result_[HOSTNAME])
                result_[HOSTNAME] = std::string();
            if (up_to_port && (next == PState::Search || next == PState::Hash) && !result_[PATHNAME])
                result_[PATHNAME] = special_ ? "/" : "";
            if ((up_to_port || state_ == PState::Pathname) && next == PState::Hash && !result_[SEARCH])
                result_[SEARCH] = std::string();
        }
        state_ = next;
        index_ += skip;
        component_start_ = index_;
        increment_ = 0;
    }

    // Must be declared before tokens_, because the constructor tokenizes input_ while initializing
    // the members in this order.
    std::u32string input_;
    std::vector<Token> tokens_;
    Init result_;
    PState state_ = PState::Init;
    std::size_t component_start_ = 0, index_ = 0, increment_ = 1;
    int group_depth_ = 0, ipv6_depth_ = 0;
    bool special_ = false;
};

// Compares the literal pattern text, so a wildcard scheme such as "http*" has no default port and
// gives -1, as "file" does.
int default_port_of(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

}  // namespace

// Filled in by compile and const from then on, so copies of a UrlPattern can share one instance.
// The components are indexed by Field.
struct UrlPattern::Compiled {
    std::string source;
    std::array<Component, NUM_FIELDS> components;
};

UrlPattern::UrlPattern(std::shared_ptr<const Compiled> c) : c_(std::move(c)) {}

const std::string& UrlPattern::source() const { return c_->source; }

Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string) {
    auto c = std::make_shared<Compiled>();
    c->source = std::string(constructor_string);
    try {
        Init init = ConstructorParser(constructor_string).parse();
        if (!init[PROTOCOL]) throw PatternError{"a relative pattern needs a base address"};
        // The capability table's defaults: an absent or empty query, fragment or path, and the path "/",
        // match anything.
        if (!init[SEARCH] || init[SEARCH]->empty()) init[SEARCH] = "*";
        if (!init[HASH] || init[HASH]->empty()) init[HASH] = "*";
        if (!init[PATHNAME] || init[PATHNAME]->empty() || *init[PATHNAME] == "/") init[PATHNAME] = "*";
        // What is still unset by now, such as a username or password that the pattern does not
        // mention, matches any value.
        for (auto& f : init)
            if (!f) f = "*";
        {
            const int dp = default_port_of(*init[PROTOCOL]);
            if (dp >= 0 && *init[PORT] == std::to_string(dp)) init[PORT] = std::string();
        }
        auto& comps = c->components;
        comps[PROTOCOL] = compile_component(*init[PROTOCOL], Canon::Protocol, "protocol");
        comps[USERNAME] = compile_component(*init[USERNAME], Canon::Username, "username");
        comps[PASSWORD] = compile_component(*init[PASSWORD], Canon::Password, "password");
        const std::string& host = *init[HOSTNAME];
        // Bracketed hosts need their own rules because the Hostname case refuses brackets and
        // colons. The bracket may come second, after a backslash or an opening brace.
        const bool ipv6 = host.size() >= 2 && (host[0] == '[' || ((host[0] == '{' || host[0] == '\\') && host[1] == '['));
        comps[HOSTNAME] = compile_component(host, ipv6 ? Canon::Ipv6Hostname : Canon::Hostname, "hostname");
        comps[PORT] = compile_component(*init[PORT], Canon::Port, "port");
        // Taken from the compiled scheme, so a wildcard scheme that can match a special one gets
        // its path text normalized as a segmented path.
        const bool special = protocol_matches_special_scheme(comps[PROTOCOL]);
        comps[PATHNAME] =
            compile_component(*init[PATHNAME], special ? Canon::Pathname : Canon::OpaquePathname, "pathname");
        comps[SEARCH] = compile_component(*init[SEARCH], Canon::Search, "search");
        comps[HASH] = compile_component(*init[HASH], Canon::Hash, "hash");
    } catch (const PatternError& e) {
        return Result<UrlPattern>::failure("invalid URL pattern \"" + c->source + "\": " + e.what);
    }
    return UrlPattern(std::move(c));
}

// All eight components must match in full. Matching is on the URL's parsed parts, not on its
// serialized text.
bool UrlPattern::test(const Url& url) const {
    const Url::Record& r = url.record();
    const auto& comps = c_->components;
    char port_buf[8];
    std::string_view port;
    if (r.port >= 0) {
        int v = r.port, len = 0;
        char tmp[8];
        // Digits come out lowest first and are reversed below: 443 is gathered as "344". The
        // do-while form writes "0" for port 0, which differs from no port, where the view stays
        // empty.
        do {
            tmp[len++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (int i = 0; i < len; ++i) port_buf[i] = tmp[len - 1 - i];
        port = std::string_view(port_buf, static_cast<std::size_t>(len));
    }
    return comps[PROTOCOL].matches(r.scheme) && comps[HOSTNAME].matches(r.host()) && comps[PORT].matches(port) &&
           comps[USERNAME].matches(r.username()) && comps[PASSWORD].matches(r.password()) &&
           comps[PATHNAME].matches(r.path()) && comps[SEARCH].matches(r.query()) && comps[HASH].matches(r.fragment());
}

bool UrlPattern::test(std::string_view input) const {
    // Parsed without a base, so a relative input such as "/x" yields false even for a pattern made
    // of wildcards.
    auto url = parse(input);
    return url && test(*url);
}

}  // namespace lumor::url
