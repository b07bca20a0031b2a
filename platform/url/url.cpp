/*
 * Parses an address, alone or against a base, into one serialized string with offsets to its
 * parts, and reads those parts back for the Url accessors. parse() prepares the input, a state
 * machine fills a Parts, and build_record joins that into the const record that a Url holds. The
 * machine steps forward once after each round, so a state that hands its character on to the next
 * state first moves back by one. The work strings belong to the thread and must be emptied before
 * each run.
 */
#include "platform/url/url.hpp"

#include <string>

#include "platform/base/utf8.hpp"
#include "platform/url/encode_sets.hpp"
#include "platform/url/host.hpp"
#include "platform/url/url_record.hpp"

namespace lumor::url {
namespace {

using namespace detail;

int default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // -1 equals no port that can be parsed, so a scheme without a default keeps whatever port was
    // given.
    return -1;
}

bool is_special_scheme(std::string_view scheme) {
    // "file" is special although it has no default port: it takes "\" as a slash and parses its
    // host as a domain.
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

constexpr bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// The "|" form is accepted in input only. The Path state stores "C|" as "C:", which is why stored
// paths are tested with the normalized check instead.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_ascii_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
    // The letter counts only if the segment ends right after it: "C:" and "C|/x" do, "C:x" does
    // not.
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only `a` is folded to lower case, so `b` must already be lower case.
bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != b[i]) return false;
    return true;
}
bool is_single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }
// Encoding a path leaves "%" alone, so an escaped dot gets here as "%2e" or "%2E" and must count
// as a dot; otherwise "/a/%2e%2e" would keep a step up that other readers resolve.
bool is_double_dot(std::string_view s) {
    return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

// The URL record while it is being parsed. A list path is kept serialized: each segment as "/" + segment.
struct Parts {
    std::string scheme;
    bool is_special = false;
    std::string username, password;
    bool has_host = false;
    HostKind host_kind = HostKind::Empty;
    std::string host;
    // -1 when no port was given or when it is the scheme's default.
    int port = -1;
    bool opaque = false;
    std::string path;
    bool has_query = false;
    std::string query;
    bool has_fragment = false;
    std::string fragment;

    bool special() const { return is_special; }
    // Must cover each field, since parse() reuses one object per thread and a field left out would
    // carry over into the next address. The strings are cleared, not replaced, so that their
    // memory can be reused.
    void reset() {
        scheme.clear();
        is_special = false;
        username.clear();
        password.clear();
        has_host = false;
        host_kind = HostKind::Empty;
        host.clear();
        port = -1;
        opaque = false;
        path.clear();
        has_query = false;
        query.clear();
        has_fragment = false;
        fragment.clear();
    }
    // The only place that should set the scheme, as is_special would go stale otherwise.
    void set_scheme(std::string_view s) {
        scheme = s;
        is_special = is_special_scheme(scheme);
    }

    std::string_view first_segment() const {
        if (path.empty()) return {};
        const std::size_t next = path.find('/', 1);
        // Skips the leading slash: in "/C:/x" the next slash is at 3, so two characters from 1
        // give "C:".
        return std::string_view(path).substr(1, next == std::string::npos ? std::string::npos : next - 1);
    }
    std::size_t segment_count() const {
        std::size_t n = 0;
        // A segment is stored with one slash in front and holds none itself, so slashes and
        // segments are equal in number.
        for (char ch : path) n += ch == '/';
        return n;
    }
    // Removes the last segment: "/a/b" becomes "/a", "/a" becomes empty, and an empty path stays
    // empty. A file path that is only a drive, such as "/C:", is kept, so ".." cannot climb above
    // it.
    void shorten() {
        if (scheme == "file" && segment_count() == 1 && is_normalized_windows_drive_letter(first_segment())) return;
        const std::size_t last = path.rfind('/');
        if (last != std::string::npos) path.erase(last);
    }
    void append_segment(std::string_view seg) {
        path += '/';
        path += seg;
    }
    // Right only where the scheme comes from the base too, because a port of -1 means that
    // scheme's default.
    void copy_authority_from(const Url::Record& b) {
        username = b.username();
        password = b.password();
        has_host = b.host_present;
        host = b.host();
        port = b.port;
    }
};

// Writes the parts in their final order and notes each offset as the string grows, so a step moved
// out of order would make the record's views point at the wrong text.
std::shared_ptr<const Url::Record> build_record(Parts& u) {
    auto r = std::make_shared<Url::Record>();
    std::string& out = r->href;
    // The extra 16 covers the separators and the port: ":", "//", ":", "@", ":65535", "?" and "#"
    // come to 1 + 2 + 1 + 1 + 6 + 1 + 1 = 13 characters.
    out.reserve(u.scheme.size() + u.username.size() + u.password.size() + u.host.size() + u.path.size() +
                u.query.size() + u.fragment.size() + 16);
    out += u.scheme;
    out += ':';
    auto pos = [&] { return static_cast<uint32_t>(out.size()); };
    if (u.has_host) {
        out += "//";
        r->username_begin = pos();
        if (!u.username.empty() || !u.password.empty()) {
            out += u.username;
            r->username_end = pos();
            if (!u.password.empty()) {
                out += ':';
                r->password_begin = pos();
                out += u.password;
                r->password_end = pos();
            } else {
                // Equal offsets give an empty password, and no ":" is written: "u:@h" becomes
                // "u@h".
                r->password_begin = r->password_end = pos();
            }
            out += '@';
        } else {
            r->username_end = r->password_begin = r->password_end = pos();
        }
        r->host_begin = pos();
        out += u.host;
        r->host_end = pos();
        if (u.port >= 0) {
            out += ':';
            out += std::to_string(u.port);
        }
    } else {
        // Without a host these offsets all meet at one point, so the views between them are empty.
        r->username_begin = r->username_end = r->password_begin = r->password_end = r->host_begin = r->host_end =
            pos();
        // A path "//x" right after "foo:" would be read back as a host. "foo:/.//x" parses to the
        // path "//x" again, and path_begin lies behind the "/.", so the path itself does not show
        // it.
        if (!u.opaque && u.path.size() > 1 && u.path[0] == '/' && u.path[1] == '/') out += "/.";
    }
    r->path_begin = pos();
    out += u.path;
    r->path_end = pos();
    if (u.has_query) {
        out += '?';
        // Set only when there is a query; the parser compares it with NONE to see whether a base
        // has one.
        r->query_begin = pos();
        out += u.query;
    }
    if (u.has_fragment) {
        out += '#';
        r->fragment_begin = pos();
        out += u.fragment;
    }
    r->scheme = u.scheme;
    r->port = u.port;
    r->host_present = u.has_host;
    r->opaque_path = u.opaque;
    r->special = is_special_scheme(r->scheme);
    return r;
}

// Where in the address the parser stands. Several states read nothing themselves and only choose
// the next one from the current character.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Trims leading and trailing C0 controls and spaces, drops tabs and newlines, and makes the bytes
// well-formed UTF-8. Most input needs none of it and is returned as it is; otherwise the result is
// built in `scratch`.
std::string_view prepare_input(std::string_view in, std::string& scratch) {
    std::size_t b = 0, e = in.size();
    while (b < e && is_c0_or_space(static_cast<unsigned char>(in[b]))) ++b;
    while (e > b && is_c0_or_space(static_cast<unsigned char>(in[e - 1]))) --e;
    in = in.substr(b, e - b);
    bool ascii = true, clean = true;
    for (char ch : in) {
        if (is_tab_or_newline(ch)) clean = false;
        if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
    }
    // The result views the caller's input here and `scratch` below, so both must stay unchanged
    // while it is in use.
    if (clean && ascii) return in;
    scratch.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        std::size_t j = i;
        while (j < in.size() && !is_tab_or_newline(in[j])) ++j;
        // Copies the stretches between tabs and newlines, so "ht\ntp" becomes "http".
        scratch.append(in.data() + i, j - i);
        i = j + 1;
    }
    // Done after the tabs and newlines are gone, as taking one out can join the bytes of a split
    // character.
    if (!ascii && !base::is_valid_utf8(scratch)) scratch = base::repair_utf8(scratch);
    return scratch;
}

// Appends a run of input bytes, percent-encoding those in `set`, copying the rest in pieces.
void append_encoded_run(std::string& out, std::string_view in, const EncodeSet& set) {
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t j = i;
        while (j < in.size() && !set.contains(static_cast<unsigned char>(in[j]))) ++j;
        out.append(in.data() + i, j - i);
        if (j == in.size()) break;
        append_encoded(out, static_cast<unsigned char>(in[j]), set);
        i = j + 1;
    }
}

// `url` and `buffer` come in empty; they are kept between calls so that their memory is reused.
Result<Url> parse_prepared(std::string_view s, const Url::Record* base, Parts& url, std::string& buffer) {
    State state = State::SchemeStart;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(s.size());
    std::ptrdiff_t p = 0;
    // The end of input reads as -1, so each state can treat it as one more character.
    auto at = [&](std::ptrdiff_t i) -> int { return (i >= 0 && i < n) ? static_cast<unsigned char>(s[i]) : -1; };
    auto remaining_starts = [&](char ch) { return at(p + 1) == ch; };
    auto fail = [](const char* reason) { return Result<Url>::failure(reason); };

    // Each round handles the character at p and then steps on. A run of plain characters is taken
    // in one round by leaving p on its last byte.
    for (;;) {
        const int c = at(p);
        switch (state) {
            case State::SchemeStart:
                if (is_ascii_alpha(c)) {
                    buffer += ascii_lower(static_cast<char>(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    // Cancels the step at the end of the round, so that NoScheme sees this same
                    // character.
                    --p;
                }
                break;

            case State::Scheme:
                if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
                    std::ptrdiff_t e = p;
                    for (; e < n; ++e) {
                        const char ch = s[static_cast<std::size_t>(e)];
                        if (!is_ascii_alnum(ch) && ch != '+' && ch != '-' && ch != '.') break;
                        buffer += ascii_lower(ch);
                    }
                    p = e - 1;
                } else if (c == ':') {
                    url.set_scheme(buffer);
                    buffer.clear();
                    // "file" is tested before the other special schemes because it has its own
                    // states for drive letters and an optional host.
                    if (url.scheme == "file") {
                        state = State::File;
                    } else if (url.special() && base && base->scheme == url.scheme) {
                        // With a base of the same scheme "http:x" is a relative path; without one,
                        // "x" becomes the host.
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url.special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (remaining_starts('/')) {
                        state = State::PathOrAuthority;
                        // Passes the slash that was just looked at, so PathOrAuthority starts on
                        // the character behind it.
                        ++p;
                    } else {
                        url.opaque = true;
                        url.path.clear();
                        state = State::OpaquePath;
                    }
                } else {
                    // What looked like a scheme was none, as in "img/a.png". The letters read so
                    // far are dropped, and p = -1 makes the next round start again at 0.
                    buffer.clear();
                    state = State::NoScheme;
                    p = -1;
                }
                break;

            case State::NoScheme:
                // An opaque base such as "mailto:a" has no segments to resolve against, so only a
                // fragment can be put on it.
                if (!base || (base->opaque_path && c != '#'))
                    return fail(base ? "relative address against a base that cannot be a base"
                                     : "relative address without a base");
                if (base->opaque_path && c == '#') {
                    url.set_scheme(base->scheme);
                    url.opaque = true;
                    url.path = base->path();
                    // Compared with NONE and not tested for emptiness, so that a base ending in
                    // "?" passes its empty query on.
                    url.has_query = base->query_begin != Url::Record::NONE;
                    url.query = base->query();
                    url.has_fragment = true;
                    url.fragment.clear();
                    state = State::Fragment;
                } else if (base->scheme != "file") {
                    state = State::Relative;
                    --p;
                } else {
                    state = State::File;
                    --p;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (c == '/' && remaining_starts('/')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    // One slash only, as in "foo:/a": there is no host, and this character starts
                    // the first segment.
                    --p;
                }
                break;

            case State::Relative:
                url.set_scheme(base->scheme);
                if (c == '/') {
                    state = State::RelativeSlash;
                } else if (url.special() && c == '\\') {
                    state = State::RelativeSlash;
                } else {
                    // Takes over everything but the fragment, and the cases below remove what the
                    // reference replaces. At the end of input nothing is removed, so an empty
                    // reference gives the base without its fragment.
                    url.copy_authority_from(*base);
                    url.path = base->path();
                    url.has_query = base->query_begin != Url::Record::NONE;
                    url.query = base->query();
                    if (c == '?') {
                        url.has_query = true;
                        url.query.clear();
                        state = State::Query;
                    } else if (c == '#') {
                        url.has_fragment = true;
                        url.fragment.clear();
                        state = State::Fragment;
                    } else if (c != -1) {
                        url.has_query = false;
                        url.query.clear();
                        // Drops the base's last segment: "c" against "/a/b" shortens the path to
                        // "/a" and ends as "/a/c".
                        url.shorten();
                        state = State::Path;
                        --p;
                    }
                }
                break;

            case State::RelativeSlash:
                if (url.special() && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    // A reference such as "/x" keeps the base's host and credentials, but neither
                    // its path nor its query.
                    url.copy_authority_from(*base);
                    state = State::Path;
                    --p;
                }
                break;

            case State::SpecialAuthoritySlashes:
                if (c == '/' && remaining_starts('/')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    --p;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;

            case State::Authority:
                if (c == '@') {
                    // An earlier "@" turns out to belong to the credentials, so it is put back
                    // encoded. In "a@b@h" the user name becomes "a%40b", because USERINFO_SET
                    // leaves "%" alone, and the host is "h".
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (char cp : buffer) {
                        // Only the first ":" separates the password; later ones are encoded into
                        // it. The flag lives across rounds, so text after a second "@" still goes
                        // to the password.
                        if (cp == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url.password : url.username,
                                       static_cast<unsigned char>(cp), USERINFO_SET);
                    }
                    buffer.clear();
                } else if (c == -1 || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return fail("credentials without a host");
                    // What follows the last "@" is the host and port, so p goes back to its first
                    // byte for the Host state. This works because the buffer holds raw input, one
                    // byte for each byte read.
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    // The run up to the next "@" or delimiter goes to the buffer at once.
                    std::ptrdiff_t e = p + 1;
                    for (; e < n; ++e) {
                        const char ch = s[static_cast<std::size_t>(e)];
                        if (ch == '@' || ch == '/' || ch == '?' || ch == '#' || (url.special() && ch == '\\')) break;
                    }
                    buffer.append(s.data() + p, static_cast<std::size_t>(e - p));
                    p = e - 1;
                }
                break;

            case State::Host:
                // Inside brackets a colon is part of an IPv6 address and not the start of a port.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return fail("missing host");
                    ParsedHost h = parse_host(buffer, !url.special());
                    if (!h.ok) return fail(h.reason);
                    url.has_host = true;
                    url.host_kind = h.kind;
                    url.host = std::move(h.serialized);
                    buffer.clear();
                    state = State::Port;
                } else if (c == -1 || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
                    // PathStart must see the delimiter itself, since "?" and "#" lead to different
                    // states there.
                    --p;
                    if (url.special() && buffer.empty()) return fail("missing host");
                    ParsedHost h = parse_host(buffer, !url.special());
                    if (!h.ok) return fail(h.reason);
                    url.has_host = true;
                    url.host_kind = h.kind;
                    url.host = std::move(h.serialized);
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    std::ptrdiff_t e = p;
                    for (; e < n; ++e) {
                        const char ch = s[static_cast<std::size_t>(e)];
                        if ((ch == ':' && !inside_brackets) || ch == '/' || ch == '?' || ch == '#' ||
                            (url.special() && ch == '\\'))
                            break;
                        // Tracked within the run as well, so that "[::1]:80" is taken up to "]"
                        // and stops at the colon behind it.
                        if (ch == '[') inside_brackets = true;
                        if (ch == ']') inside_brackets = false;
                    }
                    buffer.append(s.data() + p, static_cast<std::size_t>(e - p));
                    p = e - 1;
                }
                break;

            case State::Port:
                if (is_ascii_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == -1 || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
                    if (!buffer.empty()) {
                        long value = 0;
                        for (char d : buffer) {
                            value = value * 10 + (d - '0');
                            // Tested after each digit, so a long run cannot overflow `value`,
                            // while leading zeros as in "00080" do no harm.
                            if (value > 65535) return fail("port out of range");
                        }
                        url.port = (value == default_port(url.scheme)) ? -1 : static_cast<int>(value);
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    return fail("invalid port");
                }
                break;

            case State::File:
                url.set_scheme("file");
                url.has_host = true;
                url.host_kind = HostKind::Empty;
                url.host.clear();
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->scheme == "file") {
                    // As in the Relative state, the base is copied first and then cut back to what
                    // the reference leaves of it.
                    url.has_host = base->host_present;
                    url.host = base->host();
                    url.path = base->path();
                    url.has_query = base->query_begin != Url::Record::NONE;
                    url.query = base->query();
                    if (c == '?') {
                        url.has_query = true;
                        url.query.clear();
                        state = State::Query;
                    } else if (c == '#') {
                        url.has_fragment = true;
                        url.fragment.clear();
                        state = State::Fragment;
                    } else if (c != -1) {
                        url.has_query = false;
                        url.query.clear();
                        // A reference that starts with a drive, such as "C|/x", replaces the whole
                        // base path; any other gives up only the last segment.
                        if (!starts_with_windows_drive_letter(std::string_view(s).substr(static_cast<std::size_t>(p))))
                            url.shorten();
                        else
                            url.path.clear();
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base && base->scheme == "file") {
                        url.has_host = base->host_present;
                        url.host = base->host();
                        const std::string_view rest = std::string_view(s).substr(static_cast<std::size_t>(p));
                        if (!starts_with_windows_drive_letter(rest)) {
                            const std::string_view bp = base->path();
                            const std::size_t next = bp.find('/', 1);
                            const std::string_view first =
                                bp.empty() ? std::string_view{} : bp.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
                            if (!bp.empty() && is_normalized_windows_drive_letter(first)) url.append_segment(first);
                        }
                    }
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileHost:
                if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (is_windows_drive_letter(buffer)) {
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url.has_host = true;
                        url.host.clear();
                        state = State::PathStart;
                    } else {
                        ParsedHost h = parse_host(buffer, false);
                        if (!h.ok) return fail(h.reason);
                        // "localhost" means this machine, just as an empty host does, so both get
                        // the same serialized form.
                        if (h.serialized == "localhost") h.serialized.clear();
                        url.has_host = true;
                        url.host = std::move(h.serialized);
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case State::PathStart:
                if (url.special()) {
                    state = State::Path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.has_query = true;
                    url.query.clear();
                    state = State::Query;
                } else if (c == '#') {
                    url.has_fragment = true;
                    url.fragment.clear();
                    state = State::Fragment;
                } else if (c != -1) {
                    state = State::Path;
                    if (c != '/') --p;
                }
                break;

            case State::Path: {
                const bool slash = c == '/' || (url.special() && c == '\\');
                if (c == -1 || slash || c == '?' || c == '#') {
                    // Tested on the whole segment, once its end is known; the buffer holds it
                    // encoded by then.
                    if (is_double_dot(buffer)) {
                        url.shorten();
                        // A step up at the very end names a directory, so an empty segment adds
                        // the slash: "/a/b/.." gives "/a/". If a slash follows, the next segment
                        // adds its own.
                        if (!slash) url.append_segment("");
                    } else if (is_single_dot(buffer)) {
                        if (!slash) url.append_segment("");
                    } else {
                        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
                            buffer[1] = ':';
                        // An empty buffer counts as a segment too, which keeps double slashes and
                        // the slash at the end of "/a/".
                        url.append_segment(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.has_query = true;
                        url.query.clear();
                        state = State::Query;
                    } else if (c == '#') {
                        url.has_fragment = true;
                        url.fragment.clear();
                        state = State::Fragment;
                    }
                } else {
                    std::ptrdiff_t e = p + 1;
                    for (; e < n; ++e) {
                        const char ch = s[static_cast<std::size_t>(e)];
                        if (ch == '/' || ch == '?' || ch == '#' || (url.special() && ch == '\\')) break;
                    }
                    // Encoded piece by piece into the buffer, so the segment goes into the path
                    // unchanged later.
                    append_encoded_run(buffer, s.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(e - p)),
                                       PATH_SET);
                    p = e - 1;
                }
                break;
            }

            case State::OpaquePath:
                if (c == '?') {
                    url.has_query = true;
                    url.query.clear();
                    state = State::Query;
                } else if (c == '#') {
                    url.has_fragment = true;
                    url.fragment.clear();
                    state = State::Fragment;
                } else if (c != -1) {
                    std::ptrdiff_t e = p + 1;
                    while (e < n && s[static_cast<std::size_t>(e)] != '?' && s[static_cast<std::size_t>(e)] != '#') ++e;
                    // A space right before "?" or "#" is encoded so that the path never ends in one.
                    const bool space_last = e < n && s[static_cast<std::size_t>(e - 1)] == ' ';
                    // Other spaces stay as they are, since C0_CONTROL_SET does not hold the space:
                    // "x:a b #c" gets the path "a b%20".
                    append_encoded_run(url.path,
                                       s.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(e - p - space_last)),
                                       C0_CONTROL_SET);
                    if (space_last) url.path += "%20";
                    p = e - 1;
                }
                break;

            case State::Query:
                if (c == '#') {
                    url.has_fragment = true;
                    url.fragment.clear();
                    state = State::Fragment;
                } else if (c != -1) {
                    std::ptrdiff_t e = p + 1;
                    while (e < n && s[static_cast<std::size_t>(e)] != '#') ++e;
                    // A special scheme also has the apostrophe encoded, as "%27"; other schemes
                    // keep it.
                    append_encoded_run(url.query, s.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(e - p)),
                                       url.special() ? SPECIAL_QUERY_SET : QUERY_SET);
                    p = e - 1;
                }
                break;

            case State::Fragment:
                if (c != -1) {
                    // Takes all that is left. A further "#" is an ordinary character here, so
                    // "#b#c" gives the fragment "b#c".
                    append_encoded_run(url.fragment, s.substr(static_cast<std::size_t>(p)), FRAGMENT_SET);
                    p = n - 1;
                }
                break;
        }
        // Tested after the switch, so the state that is current at the end gets one round with c
        // == -1 to finish its part. A state that moved p back there gives its successor that round
        // as well.
        if (p >= n) break;
        ++p;
    }
    return Url(build_record(url));
}

}  // namespace

// Applies the dot and slash rules of the Path state to a path given on its own. "?" and "#" do not
// end it but are encoded: "/a?b" gives "/a%3Fb". Tabs and newlines are encoded too, not dropped.
// The result starts with "/", even for empty input.
std::string detail::serialize_path_override(std::string_view input) {
    Parts url;
    // Any scheme but "file" would do for shorten(), which then has no drive letter to hold on to.
    url.set_scheme("https");
    std::string buffer;
    std::size_t i = 0;
    // The first slash only opens the path; read as a separator it would add an empty segment in
    // front.
    if (!input.empty() && (input[0] == '/' || input[0] == '\\')) i = 1;
    for (;; ++i) {
        const int c = i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
        const bool slash = c == '/' || c == '\\';
        if (c == -1 || slash) {
            if (is_double_dot(buffer)) {
                url.shorten();
                if (!slash) url.append_segment("");
            } else if (is_single_dot(buffer)) {
                if (!slash) url.append_segment("");
            } else {
                url.append_segment(buffer);
            }
            buffer.clear();
            // Leaves only after the last segment has been stored, so the end of input acts as a
            // closing delimiter.
            if (c == -1) break;
        } else {
            append_encoded(buffer, static_cast<unsigned char>(c), PATH_SET);
        }
    }
    return url.path;
}

Url::Url(std::shared_ptr<const Record> r) : r_(std::move(r)) {}

const std::string& Url::href() const { return r_->href; }
const std::string& Url::scheme() const { return r_->scheme; }
std::string Url::protocol() const { return r_->scheme + ":"; }
std::string Url::username() const { return std::string(r_->username()); }
std::string Url::password() const { return std::string(r_->password()); }
std::string Url::hostname() const { return std::string(r_->host()); }
// The port shows only when it differs from the scheme's default, because the parser stores the
// default as -1. An IPv6 host carries its brackets already.
std::string Url::host() const {
    std::string out(r_->host());
    if (r_->host_present && r_->port >= 0) {
        out += ':';
        out += std::to_string(r_->port);
    }
    return out;
}
std::string Url::port() const { return r_->port >= 0 ? std::to_string(r_->port) : std::string(); }
std::string Url::pathname() const { return std::string(r_->path()); }
std::string Url::search() const {
    const std::string_view q = r_->query();
    // An empty query gives "" and not "?", so href can hold a "?" that this does not show. hash()
    // treats "#" the same way.
    return q.empty() ? std::string() : "?" + std::string(q);
}
std::string Url::hash() const {
    const std::string_view f = r_->fragment();
    return f.empty() ? std::string() : "#" + std::string(f);
}
bool Url::has_host() const { return r_->host_present; }
bool Url::has_opaque_path() const { return r_->opaque_path; }
bool Url::is_special() const { return r_->special; }

// Gives "null" for an address without an origin of its own, which includes "file" and non-special
// schemes other than "blob".
std::string Url::origin() const {
    const std::string& s = r_->scheme;
    if (s == "blob") {
        // A blob address carries another address as its path and takes its origin from it. The
        // check on the inner scheme stops a blob within a blob, so the call goes one level deep at
        // most; an inner "file" still ends as "null".
        auto inner = parse(r_->path());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https" || inner->scheme() == "file"))
            return inner->origin();
        return "null";
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") return s + "://" + host();
    return "null";
}

// `base` may be null, and then a relative address fails. On success the Url owns its own record,
// so neither `input` nor `base` has to outlive the call.
Result<Url> parse(std::string_view input, const Url* base) {
    // The record keeps 32-bit offsets; encoding can grow a byte ninefold (ill-formed UTF-8 to "%EF%BF%BD").
    if (input.size() > UINT32_MAX / 16) return Result<Url>::failure("address too long");
    // One set of work strings per thread, reused: parsing then allocates little more than the result.
    thread_local Parts parts;
    thread_local std::string buffer, scratch;
    // Cleared at the start and not at the end, because parse_prepared can return early on failure
    // and leave them half filled.
    parts.reset();
    buffer.clear();
    scratch.clear();
    // The prepared text may view `scratch`, so nothing may touch that string until the parse is
    // over.
    auto result = parse_prepared(prepare_input(input, scratch), base ? &base->record() : nullptr, parts, buffer);
    // A long address (encoding can grow it ninefold) must not leave its memory with the thread for good.
    if (input.size() > 4096) {
        // The result has its own copy by now. Fresh objects and swaps are used because clear() may
        // keep the memory.
        parts = Parts();
        std::string().swap(buffer);
        std::string().swap(scratch);
    }
    return result;
}

}  // namespace lumor::url
