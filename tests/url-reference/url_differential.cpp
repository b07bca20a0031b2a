// Compares our URL library with the reference implementations' answers written by the node scripts:
//   url_differential urls <cases.json>       every getter of every parsed input against Node's URL
//   url_differential patterns <cases.json>   every pattern test against urlpattern-polyfill
// Exit status 0 only when nothing differs.
#include <unicode/uidna.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/url/url.hpp"
#include "platform/url/url_record.hpp"

namespace {

using nlohmann::json;
namespace url = lumor::url;

const int SHOWN = std::getenv("URL_DIFF_SHOW") ? std::atoi(std::getenv("URL_DIFF_SHOW")) : 40;

std::string getter(const url::Url& u, const std::string& name) {
    if (name == "href") return u.href();
    if (name == "origin") return u.origin();
    if (name == "protocol") return u.protocol();
    if (name == "username") return u.username();
    if (name == "password") return u.password();
    if (name == "host") return u.host();
    if (name == "hostname") return u.hostname();
    if (name == "port") return u.port();
    if (name == "pathname") return u.pathname();
    if (name == "search") return u.search();
    if (name == "hash") return u.hash();
    return {};
}

const std::vector<std::string> GETTERS = {"href",     "origin", "protocol", "username", "password", "host",
                                          "hostname", "port",   "pathname", "search",   "hash"};

std::string dump(const json& j) { return j.dump(-1, ' ', true, json::error_handler_t::replace); }

// One side's answer for one input: whether it parsed, and every getter.
struct Answer {
    bool ok = false;
    std::map<std::string, std::string> get;
};

Answer from_reference(const json& c) {
    Answer a;
    a.ok = c["ok"].get<bool>();
    if (a.ok)
        for (const std::string& g : GETTERS) a.get[g] = c[g].get<std::string>();
    return a;
}

Answer from_ours(const url::Result<url::Url>& r) {
    Answer a;
    a.ok = r.ok();
    if (a.ok)
        for (const std::string& g : GETTERS) a.get[g] = getter(*r, g);
    return a;
}

bool same(const Answer& a, const Answer& b) { return a.ok == b.ok && (!a.ok || a.get == b.get); }

// Where the path sits in href, worked out from the getters alone so that it serves both sides.
std::optional<std::size_t> path_offset(const Answer& a) {
    const std::string& href = a.get.at("href");
    std::size_t at = a.get.at("protocol").size();
    if (href.compare(at, 2, "//") == 0) {
        at += 2;
        const std::string& user = a.get.at("username");
        const std::string& pass = a.get.at("password");
        if (!user.empty() || !pass.empty()) at += user.size() + (pass.empty() ? 0 : 1 + pass.size()) + 1;
        at += a.get.at("host").size();
    } else if (href.compare(at, 2, "/.") == 0 && a.get.at("pathname").rfind("//", 0) == 0) {
        at += 2;
    }
    if (href.compare(at, a.get.at("pathname").size(), a.get.at("pathname")) != 0) return std::nullopt;
    return at;
}

// Gives the answer another pathname, in pathname and in href alike.
bool replace_path(Answer& a, const std::string& path) {
    const auto at = path_offset(a);
    if (!at) return false;
    a.get["href"].replace(*at, a.get["pathname"].size(), path);
    a.get["pathname"] = path;
    return true;
}

bool is_double_dot_segment(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// The input as the parser sees it: tabs and newlines gone, C0 controls and spaces trimmed.
std::string prepared(const std::string& in) {
    std::string out;
    for (char ch : in)
        if (ch != '\t' && ch != '\n' && ch != '\r') out += ch;
    const auto c0 = [](char ch) { return static_cast<unsigned char>(ch) <= 0x20; };
    while (!out.empty() && c0(out.back())) out.pop_back();
    std::size_t b = 0;
    while (b < out.size() && c0(out[b])) ++b;
    return out.substr(b);
}

// What the Standard's UTS 46 step (ICU, the Standard's flags) reports for a host, hyphen and length
// errors left out as the Standard's flags leave them out.
uint32_t idna_errors(const std::string& host) {
    static UIDNA* idna = [] {
        UErrorCode err = U_ZERO_ERROR;
        return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE,
                               &err);
    }();
    std::string dest(host.size() * 4 + 64, '\0');
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), dest.data(),
                           static_cast<int32_t>(dest.size()), &info, &err);
    constexpr uint32_t IGNORED = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                 UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    return info.errors & ~IGNORED;
}

struct Case {
    std::string input;
    const url::Url* base;
    const url::Result<url::Url>& parsed;
};

// Node's known deviations from the URL Standard. Each one either rewrites one side the way the
// Standard's rule says the other side differs (both are then compared in full), or accepts a
// parse/fail mismatch whose cause it checks.
struct Deviation {
    const char* name;
    const char* rule;
    // Rewrites `ours` and `node` towards each other; true when it changed something.
    bool (*normalize)(const Case&, Answer& ours, Answer& node);
    // For answers where one side fails: true when this deviation is the cause.
    bool (*explains_failure)(const Case&, const Answer& ours, const Answer& node);
};

const Deviation DEVIATIONS[] = {
    {"caret in paths",
     "The path percent-encode set holds U+005E (^) (path percent-encode set, since March 2025); Node 20 "
     "leaves ^ unencoded in paths.",
     [](const Case& c, Answer& ours, Answer& node) {
         if (!ours.ok || !node.ok || c.parsed->has_opaque_path()) return false;
         const std::string mine = ours.get["pathname"];
         if (mine.find("%5E") == std::string::npos || node.get["pathname"].find('^') == std::string::npos)
             return false;
         // Written back the way Node writes it, ^ taken from the input stays ^, %5E taken from the input
         // stays %5E; only ours holds %5E made from ^.
         std::string back;
         std::size_t from = 0;
         const std::string& theirs = node.get["pathname"];
         for (std::size_t i = 0; i < theirs.size();) {
             if (theirs[i] == '^' && mine.compare(from, 3, "%5E") == 0) {
                 back += '^';
                 from += 3;
                 ++i;
             } else if (from < mine.size() && mine[from] == theirs[i]) {
                 back += theirs[i];
                 ++from;
                 ++i;
             } else {
                 return false;
             }
         }
         if (from != mine.size()) return false;
         return replace_path(ours, back);
     },
     nullptr},
    {"space ending an opaque path",
     "In the opaque path state a space followed by \"?\" or \"#\" is written \"%20\" (opaque path state, "
     "since 2025), so that the path never ends in a space; Node 20 writes the space as it is.",
     [](const Case& c, Answer& ours, Answer& node) {
         if (!ours.ok || !node.ok || !c.parsed->has_opaque_path()) return false;
         const std::string& mine = ours.get["pathname"];
         const std::string& theirs = node.get["pathname"];
         if (mine.size() < 3 || mine.compare(mine.size() - 3, 3, "%20") != 0) return false;
         if (theirs.empty() || theirs.back() != ' ') return false;
         if (ours.get["search"].empty() && ours.get["hash"].empty() &&
             ours.get["href"].size() == ours.get["protocol"].size() + mine.size())
             return false;  // only a space before "?" or "#" is rewritten
         return replace_path(ours, mine.substr(0, mine.size() - 3) + " ");
     },
     nullptr},
    {"double dot on an empty path",
     "In the path state a double-dot segment not followed by \"/\" shortens the path and then appends the "
     "empty segment, also when the path was already empty (path state, step 1.2); Node 20 leaves the path "
     "of a non-special URL empty in that case.",
     [](const Case& c, Answer& ours, Answer& node) {
         if (!ours.ok || !node.ok || c.parsed->is_special() || c.parsed->has_opaque_path()) return false;
         if (ours.get["pathname"] != "/" || !node.get["pathname"].empty()) return false;
         std::string in = prepared(c.input);
         in = in.substr(0, in.find_first_of("?#"));
         const std::size_t slash = in.rfind('/');
         if (!is_double_dot_segment(slash == std::string::npos ? in : in.substr(slash + 1))) return false;
         return replace_path(ours, "");
     },
     nullptr},
    {"drive letter look-alike in file paths",
     "Only a normalized Windows drive letter, exactly two code points, survives shortening a file: path and "
     "is taken over from a file: base in the file slash state; Node 20 treats a longer first segment that "
     "begins with a letter and \":\" the same way.",
     [](const Case& c, Answer& ours, Answer& node) {
         if (!ours.ok || !node.ok || c.parsed->scheme() != "file") return false;
         const std::string& theirs = node.get["pathname"];
         const std::size_t end = theirs.find('/', 1);
         const std::string first = theirs.substr(1, end == std::string::npos ? std::string::npos : end - 1);
         if (first.size() <= 2 || !std::isalpha(static_cast<unsigned char>(first[0])) || first[1] != ':')
             return false;
         // Compared as Node writes carets, which the caret deviation then settles.
         std::string mine = ours.get["pathname"];
         for (std::size_t at = mine.find("%5E"); at != std::string::npos; at = mine.find("%5E", at)) mine.replace(at, 3, "^");
         if (end == std::string::npos) return false;
         std::string rest = theirs.substr(end);
         // Without the look-alike, a drive letter behind it is the path's first segment and is
         // written with ":" (path state).
         if (rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[1])) && rest[2] == '|' &&
             (rest.size() == 3 || rest[3] == '/'))
             rest[2] = ':';
         if (mine != rest) return false;
         return replace_path(node, rest);
     },
     nullptr},
    {"dot segments after a dot-led segment",
     "The path state removes every single-dot and double-dot segment (path state, step 1.2), so no "
     "serialized path holds one; Node 20 leaves \".\" and \"..\" that follow a segment starting with "
     "\".\" (\"/x/.a/..\") in the path. Node's path is rewritten by the path state's rule.",
     [](const Case& c, Answer& ours, Answer& node) {
         if (!ours.ok || !node.ok || c.parsed->has_opaque_path()) return false;
         const std::string& theirs = node.get["pathname"];
         std::vector<std::string> segments;
         bool dots = false;
         for (std::size_t at = 1; at <= theirs.size() && !theirs.empty();) {
             std::size_t end = theirs.find('/', at);
             if (end == std::string::npos) end = theirs.size();
             segments.push_back(theirs.substr(at, end - at));
             if (segments.back() == "." || segments.back() == "..") dots = true;
             at = end + 1;
         }
         if (!dots) return false;
         const bool file = c.parsed->scheme() == "file";
         std::vector<std::string> path;
         for (std::size_t i = 0; i < segments.size(); ++i) {
             const std::string& seg = segments[i];
             const bool last = i + 1 == segments.size();
             if (seg == "..") {
                 const bool drive = file && path.size() == 1 && path[0].size() == 2 &&
                                    std::isalpha(static_cast<unsigned char>(path[0][0])) && path[0][1] == ':';
                 if (!path.empty() && !drive) path.pop_back();
                 if (last) path.emplace_back();
             } else if (seg == ".") {
                 if (last) path.emplace_back();
             } else {
                 path.push_back(seg);
             }
         }
         std::string rewritten;
         for (const std::string& seg : path) rewritten += "/" + seg;
         return rewritten != theirs && replace_path(node, rewritten);
     },
     nullptr},
    {"empty query of the base",
     "For an empty input or one that is only a fragment the relative and file states take over the base's "
     "query also when it is the empty string, so \"?\" stays (relative state); Node 20 drops it.",
     [](const Case& c, Answer& ours, Answer& node) {
         if (!ours.ok || !node.ok || !c.base || c.base->record().query_begin == url::Url::Record::NONE ||
             !c.base->search().empty())
             return false;
         const std::string in = prepared(c.input);
         if (!in.empty() && in[0] != '#') return false;
         const auto at = path_offset(ours);
         if (!at) return false;
         std::string& href = ours.get["href"];
         const std::size_t q = *at + ours.get["pathname"].size();
         if (q >= href.size() || href[q] != '?' || !ours.get["search"].empty()) return false;
         href.erase(q, 1);
         return true;
     },
     nullptr},
    {"relative input against an opaque base",
     "The no scheme state fails for a base with an opaque path unless the input starts with \"#\"; Node 20 "
     "parses such input when a \"#\" comes later in it.",
     nullptr,
     [](const Case& c, const Answer& ours, const Answer& node) {
         if (ours.ok || !node.ok || !c.base || !c.base->has_opaque_path()) return false;
         const std::string in = prepared(c.input);
         if (in.empty() || in[0] == '#' || in.find('#') == std::string::npos) return false;
         // A scheme in front would make the base irrelevant.
         return url::parse(in).ok() == false;
     }},
    {"Bidi rule",
     "Domain to ASCII runs UTS 46 with CheckBidi=true, so every label of a Bidi domain name must meet the "
     "RFC 5893 Bidi rule; Node 20 accepts such names that break it.",
     nullptr,
     [](const Case&, const Answer& ours, const Answer& node) {
         return !ours.ok && node.ok && idna_errors(node.get.at("hostname")) == UIDNA_ERROR_BIDI;
     }},
    {"ASCII-only Punycode label",
     "UTS 46 (Processing, step 4, since Unicode 15.1) records an error for an \"xn--\" label that decodes "
     "to ASCII only, so domain to ASCII fails; Node 20 keeps such labels (\"xn--abc-\").",
     nullptr,
     [](const Case&, const Answer& ours, const Answer& node) {
         if (ours.ok || !node.ok) return false;
         const std::string& host = node.get.at("hostname");
         if (idna_errors(host) != UIDNA_ERROR_INVALID_ACE_LABEL) return false;
         // Punycode with nothing after its last "-" decodes to the ASCII in front of it.
         std::size_t start = 0;
         for (;;) {
             const std::size_t dot = host.find('.', start);
             const std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
             if (label.size() > 5 && label.compare(0, 4, "xn--") == 0 && label.back() == '-') return true;
             if (dot == std::string::npos) return false;
             start = dot + 1;
         }
     }},
};

// Rewrites both answers by every deviation that applies, repeatedly, since one rewrite can uncover
// the next (a drive letter look-alike hiding a caret). Gives the deviations used.
std::vector<const Deviation*> normalize(const Case& k, Answer& ours, Answer& node) {
    std::vector<const Deviation*> used;
    if (!ours.ok || !node.ok) return used;
    for (bool changed = true; changed && !same(ours, node);) {
        changed = false;
        for (const Deviation& d : DEVIATIONS)
            if (d.normalize && d.normalize(k, ours, node)) {
                changed = true;
                if (std::find(used.begin(), used.end(), &d) == used.end()) used.push_back(&d);
            }
    }
    return used;
}

int compare_urls(const json& doc) {
    int differences = 0;
    std::map<std::string, int> deviations;
    auto report = [&](const json& c, const std::string& what) {
        if (++differences <= SHOWN)
            std::cout << "difference: " << what << " for input " << dump(c["input"]) << " base " << dump(c["base"])
                      << "\n";
    };
    for (const json& c : doc["cases"]) {
        const std::string input = c["input"].get<std::string>();
        std::optional<url::Result<url::Url>> base;
        if (!c["base"].is_null()) {
            const std::string base_text = c["base"].get<std::string>();
            base.emplace(url::parse(base_text));
            if (!base->ok()) {
                // Fine only when the reference's answer for the base alone is one of its deviations.
                const Case b{base_text, nullptr, *base};
                const Deviation* cause = nullptr;
                if (doc.contains("bases") && doc["bases"].contains(base_text))
                    for (const Deviation& d : DEVIATIONS)
                        if (d.explains_failure &&
                            d.explains_failure(b, from_ours(*base), from_reference(doc["bases"][base_text])))
                            cause = &d;
                if (cause)
                    ++deviations[cause->name];
                else
                    report(c, "the base does not parse: " + base->error());
                continue;
            }
        }
        // A base that the reference already reads by one of its deviations can make an answer built
        // on it incomparable; such a case may differ, counted under the base's deviations.
        std::vector<const Deviation*> base_deviations;
        if (base && doc.contains("bases") && doc["bases"].contains(c["base"].get<std::string>())) {
            const std::string base_text = c["base"].get<std::string>();
            Answer ours_base = from_ours(*base);
            Answer node_base = from_reference(doc["bases"][base_text]);
            if (!same(ours_base, node_base)) {
                const Case b{base_text, nullptr, *base};
                base_deviations = normalize(b, ours_base, node_base);
                if (!same(ours_base, node_base) || base_deviations.empty()) {
                    report(c, "the base is read differently");
                    continue;
                }
            }
        }
        const auto parsed = url::parse(input, base ? &base->value() : nullptr);
        const Case k{input, base ? &base->value() : nullptr, parsed};
        Answer ours = from_ours(parsed);
        Answer node = from_reference(c);
        if (same(ours, node)) continue;
        const Deviation* cause = nullptr;
        for (const Deviation& d : DEVIATIONS)
            if (d.explains_failure && d.explains_failure(k, ours, node)) cause = &d;
        if (!cause && ours.ok && node.ok) {
            const std::vector<const Deviation*> used = normalize(k, ours, node);
            if (same(ours, node) && !used.empty()) cause = used.front();
            for (const Deviation* d : used) ++deviations[d->name];
            if (cause) continue;
        }
        if (cause) {
            ++deviations[cause->name];
            continue;
        }
        if (!base_deviations.empty()) {
            for (const Deviation* d : base_deviations) ++deviations[d->name];
            continue;
        }
        if (ours.ok != node.ok) {
            report(c, node.ok ? "we fail (" + parsed.error() + "), the reference parses it as " + dump(c["href"])
                              : "we parse it as " + dump(parsed->href()) + ", the reference fails");
            continue;
        }
        for (const std::string& g : GETTERS)
            if (ours.get[g] != node.get[g]) {
                report(c, g + " is " + dump(ours.get[g]) + ", the reference says " + dump(node.get[g]));
                break;
            }
    }
    const std::size_t total = doc["cases"].size();
    for (const Deviation& d : DEVIATIONS)
        if (deviations.count(d.name))
            std::cout << "Node's deviation \"" << d.name << "\" (" << deviations[d.name] << " inputs): " << d.rule
                      << "\n";
    std::cout << total << " inputs compared with " << doc["reference"].get<std::string>() << ": " << differences
              << " differences\n";
    return differences == 0 ? 0 : 1;
}

int compare_patterns(const json& doc) {
    int differences = 0;
    std::size_t tests = 0;
    auto report = [&](const std::string& what) {
        if (++differences <= SHOWN) std::cout << "difference: " << what << "\n";
    };
    for (const json& p : doc["patterns"]) {
        const std::string text = p["pattern"].get<std::string>();
        const auto compiled = url::UrlPattern::compile(text);
        if (compiled.ok() != p["compiles"].get<bool>()) {
            report("pattern " + dump(text) + (compiled.ok() ? " compiles here only" : " does not compile here: " + compiled.error()));
            continue;
        }
        if (!compiled.ok()) continue;
        for (const json& t : p["tests"]) {
            ++tests;
            const std::string address = t["url"].get<std::string>();
            const bool mine = compiled->test(address);
            if (mine != t["match"].get<bool>())
                report("pattern " + dump(text) + " and address " + dump(address) + ": we say " +
                       (mine ? "match" : "no match"));
        }
    }
    std::cout << tests << " pattern tests (" << doc["patterns"].size() << " patterns) compared with "
              << doc["reference"].get<std::string>() << ": " << differences << " differences\n";
    return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: url_differential urls|patterns <cases.json>\n";
        return 2;
    }
    const std::string mode = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 2;
    }
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        std::cerr << "bad case file: " << e.what() << "\n";
        return 2;
    }
    if (mode == "urls") return compare_urls(doc);
    if (mode == "patterns") return compare_patterns(doc);
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
