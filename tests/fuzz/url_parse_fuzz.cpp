// The URL parser on arbitrary bytes: no crash, no sanitizer report, failures as values, and the
// serialization of every parsed URL parses back to itself. Patterns and globs get the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"

namespace {

namespace url = lumor::url;

// A prefix picked by the first byte takes the fuzzer straight to the deeper parser states.
constexpr std::string_view PREFIXES[] = {
    "", "http://", "https://", "file:", "file:///", "sc://", "sc:", "ws://[", "https://a@", "http://1.",
    "https://xn--", "nonspecial:/", "blob:", "ftp://h:", "https://app.lumor.example/",
};
constexpr const char* BASES[] = {
    nullptr, "http://example.org/foo/bar?q#f", "file:///C:/demo/x", "sc://h/p?q", "sc:opaque", "nonspecial:/.//p",
    "file://host/dir/file", "about:blank",
};

void require(bool ok, const char* what, std::string_view a, std::string_view b = {}) {
    if (ok) return;
    std::fprintf(stderr, "%s\n  first:  [%.*s]\n  second: [%.*s]\n", what, static_cast<int>(a.size()), a.data(),
                 static_cast<int>(b.size()), b.data());
    std::abort();
}

void check_round_trip(const url::Url& u) {
    const std::string& href = u.href();
    const auto again = url::parse(href);
    require(again.ok(), "a serialization does not parse again", href, again.ok() ? "" : again.error());
    require(again->href() == href, "a serialization parses to another one", href, again->href());
    // Every getter must be answerable, the components must be pieces of the serialization, and the
    // URL parsed again must answer the same.
    const std::string pieces[] = {u.origin(),   u.protocol(), u.username(), u.password(), u.host(),
                                  u.hostname(), u.port(),     u.pathname(), u.search(),   u.hash()};
    const std::string again_pieces[] = {again->origin(),   again->protocol(), again->username(), again->password(),
                                        again->host(),     again->hostname(), again->port(),     again->pathname(),
                                        again->search(),   again->hash()};
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
        if (i > 0) require(href.find(pieces[i]) != std::string::npos, "a getter is not in href", href, pieces[i]);
        require(pieces[i] == again_pieces[i], "a getter changes when href is parsed again", pieces[i],
                again_pieces[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view prefix = PREFIXES[data[0] % std::size(PREFIXES)];
    const char* base_text = BASES[data[1] % std::size(BASES)];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string input = std::string(prefix) + std::string(rest);

    const auto plain = url::parse(input);
    if (plain.ok())
        check_round_trip(*plain);
    else
        require(!plain.error().empty(), "a failure without a reason", input);

    if (base_text) {
        const auto base = url::parse(base_text);
        require(base.ok(), "a fixed base does not parse", base_text);
        const auto relative = url::parse(rest, &*base);
        if (relative.ok()) check_round_trip(*relative);
    }

    if (const auto pattern = url::UrlPattern::compile(input); pattern.ok()) {
        pattern->test("https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2");
        if (plain.ok()) pattern->test(*plain);
    }
    if (const auto glob = url::Glob::compile(rest); glob.ok()) {
        glob->matches(input);
        glob->matches("lumor-tolvane-x");
    }
    return 0;
}
