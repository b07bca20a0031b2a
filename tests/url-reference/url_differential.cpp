// Compares our URL library with the reference implementations' answers written by the node scripts:
//   url_differential urls <cases.json>       every getter of every parsed input against whatwg-url
//   url_differential patterns <cases.json>   every pattern test against urlpattern-polyfill
// Exit status 0 only when nothing differs.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/url/url.hpp"

namespace {

using nlohmann::json;
namespace url = lumor::url;

// Limits only how many differences are printed; later ones still count towards the total and the
// exit status. Text that is not a number makes atoi return 0, which prints none of them.
const int SHOWN = std::getenv("URL_DIFF_SHOW") ? std::atoi(std::getenv("URL_DIFF_SHOW")) : 40;

// A name added to GETTERS needs a branch here too, because an unknown name gives an empty string
// and not an error.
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

// These names are also the keys read from each reference case. Their order decides which
// difference is reported: a wrong port normally shows up first as a wrong href, as the href
// contains it.
const std::vector<std::string> GETTERS = {"href",     "origin", "protocol", "username", "password", "host",
                                          "hostname", "port",   "pathname", "search",   "hash"};

// Writes on one line with non-ASCII characters escaped, so invisible or look-alike characters show
// in the report. The replace handler matters because the library otherwise throws on a string that
// is not valid UTF-8.
std::string dump(const json& j) { return j.dump(-1, ' ', true, json::error_handler_t::replace); }

// One side's answer for one input: whether it parsed, and every getter.
struct Answer {
    bool ok = false;
    // Filled only when ok is true, so at() may be used on it only after that check.
    std::map<std::string, std::string> get;
};

// A case with ok true must hold a string under each name in GETTERS: c is const, so operator[]
// cannot add a missing key.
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


// What differs between our answer and the reference's, empty when nothing does.
std::string difference(const Answer& ours, const Answer& theirs, const url::Result<url::Url>& parsed,
                       const json& c) {
    // When the two disagree on parsing, exactly one side has a value. The branch taken therefore
    // reads error() only if our parse failed and href() only if it succeeded.
    if (ours.ok != theirs.ok)
        return theirs.ok ? "we fail (" + parsed.error() + "), the reference parses it as " + dump(c["href"])
                         : "we parse it as " + dump(parsed->href()) + ", the reference fails";
    // If both sides failed they agree, and the error texts are not compared. Otherwise the first
    // differing getter ends the search, so one input adds at most one difference.
    if (ours.ok)
        for (const std::string& g : GETTERS)
            if (ours.get.at(g) != theirs.get.at(g))
                return g + " is " + dump(ours.get.at(g)) + ", the reference says " + dump(theirs.get.at(g));
    return {};
}

int compare_urls(const json& doc) {
    int differences = 0;
    auto report = [&](const json& c, const std::string& what) {
        // The count goes up before the test, so with a limit of 40 the 41st difference is counted
        // but not printed.
        if (++differences <= SHOWN)
            std::cout << "difference: " << what << " for input " << dump(c["input"]) << " base " << dump(c["base"])
                      << "\n";
    };
    for (const json& c : doc["cases"]) {
        const std::string input = c["input"].get<std::string>();
        // Keeps three cases apart: no base given (empty optional), a base that failed to parse,
        // and a parsed base. The parsed one is handed to url::parse by pointer, so it must stay
        // alive during that call.
        std::optional<url::Result<url::Url>> base;
        if (!c["base"].is_null()) base.emplace(url::parse(c["base"].get<std::string>()));
        // A base that does not parse fails the input, as it does in the reference.
        const auto parsed = !base                ? url::parse(input)
                            : base->ok()         ? url::parse(input, &base->value())
                                                 : url::Result<url::Url>::failure("the base does not parse: " + base->error());
        const std::string what = difference(from_ours(parsed), from_reference(c), parsed, c);
        if (!what.empty()) report(c, what);
    }
    std::cout << doc["cases"].size() << " inputs compared with " << doc["reference"].get<std::string>() << ": "
              << differences << " differences\n";
    return differences == 0 ? 0 : 1;
}

// Each pattern is first compared on whether it compiles, and only one that compiles on both sides
// goes on to its address tests.
int compare_patterns(const json& doc) {
    int differences = 0;
    std::size_t tests = 0;
    auto report = [&](const std::string& what) {
        if (++differences <= SHOWN) std::cout << "difference: " << what << "\n";
    };
    for (const json& p : doc["patterns"]) {
        const std::string text = p["pattern"].get<std::string>();
        const auto compiled = url::UrlPattern::compile(text);
        // A disagreement here counts as one difference, and the pattern's tests are skipped, so
        // they are missing from the total printed at the end.
        if (compiled.ok() != p["compiles"].get<bool>()) {
            report("pattern " + dump(text) + (compiled.ok() ? " compiles here only" : " does not compile here: " + compiled.error()));
            continue;
        }
        // Both sides reject the pattern, which is agreement, and there is no compiled pattern to
        // test.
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

// Exit status 1 means the comparison ran and found differences. Status 2 means it did not run,
// because of wrong arguments, an unreadable file, bad JSON or an unknown mode, so a script can
// tell the two apart.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: url_differential urls|patterns <cases.json>\n";
        return 2;
    }
    const std::string mode = argv[1];
    // Binary mode keeps the bytes as written on platforms that translate line ends in text mode.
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
    // The mode is checked only after the file has been read and parsed, so with both a bad file
    // and an unknown mode the file error is the one reported.
    if (mode == "urls") return compare_urls(doc);
    if (mode == "patterns") return compare_patterns(doc);
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
