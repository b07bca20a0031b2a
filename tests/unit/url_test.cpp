// The URL library against hand-written tables: the shell's own address questions, the classic hard
// inputs of URL parsing, URL patterns with look-alike hosts, and label globs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/url/url.hpp"

namespace {

namespace url = lumor::url;

// One row for expect_href. The fields are C strings, so a raw NUL would cut a row short; the
// tables write it as "%00". A null base is not the same as an empty one, and a null href turns the
// row into a check for failure.
struct Parsed {
    const char* input;
    const char* base;  // nullptr: no base
    const char* href;  // nullptr: the parse fails
};

// The ASSERT macros return from this function alone, so a failing row does not keep the caller's
// loop from going on to the next one.
void expect_href(const Parsed& c) {
    // The base is added to the trace only when there is one, because building a std::string from a
    // null pointer is undefined.
    SCOPED_TRACE(std::string("input ") + c.input + (c.base ? std::string(" base ") + c.base : std::string()));
    // Kept outside the if block so that the pointer to its value is still good when the input is
    // parsed below.
    std::optional<url::Result<url::Url>> base;
    if (c.base) {
        base.emplace(url::parse(c.base));
        ASSERT_TRUE(base->ok()) << base->error();
    }
    // Without a base a null pointer is passed, and a relative input such as "x" then has nothing
    // to resolve against and must fail.
    const auto u = url::parse(c.input, base ? &base->value() : nullptr);
    if (!c.href) {
        // The message is evaluated only when the assertion fails, which is when there is a parsed
        // URL to print. On the expected path href is not touched.
        ASSERT_FALSE(u.ok()) << "parsed as " << u->href();
        EXPECT_FALSE(u.error().empty());
        return;
    }
    ASSERT_TRUE(u.ok()) << u.error();
    EXPECT_EQ(u->href(), c.href);
    // The serialization is a fixed point of the parser.
    const auto again = url::parse(u->href());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->href(), u->href());
}

// The start address, the own-page test and the panel-window address checks compare the parsed scheme
// and host; these are the addresses they meet.
TEST(UrlParse, ShellAddressQuestions) {
    // port is text: it is empty both when the address names no port and when it names the scheme's
    // default, as in the row with ":443".
    struct Case {
        const char* input;
        const char* scheme;
        const char* host;  // hostname
        const char* port;
    };
    const Case cases[] = {
        {"https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2", "https", "app.lumor.example", ""},
        {"https://app.lumor.example:8443/other/path?q=1#frag", "https", "app.lumor.example", "8443"},
        {"HTTPS://APP.LUMOR.EXAMPLE/App", "https", "app.lumor.example", ""},
        {"http://app.lumor.example/", "http", "app.lumor.example", ""},
        {"https://user:pw@app.lumor.example:443/", "https", "app.lumor.example", ""},
        {"https://user@app.lumor.example:8443/x", "https", "app.lumor.example", "8443"},
        {"https:app.lumor.example/x", "https", "app.lumor.example", ""},
        {"https:\\\\app.lumor.example\\x", "https", "app.lumor.example", ""},
        {"https://api.lumor.example/", "https", "api.lumor.example", ""},
        {"https://app.lumor.example@evil.example/", "https", "evil.example", ""},
        {"https://app.lumor.example./", "https", "app.lumor.example.", ""},
        {"https://app%2Elumor%2Eexample/", "https", "app.lumor.example", ""},
        {"https://\xEF\xBD\x81pp.lumor.example/", "https", "app.lumor.example", ""},  // fullwidth a
        {"https://\xD0\xB0pp.lumor.example/", "https", "xn--pp-6kc.lumor.example", ""},  // Cyrillic a
        {"https://app.lumor.example\xE3\x80\x82/", "https", "app.lumor.example.", ""},  // ideographic full stop
        {"  https://app.lumor.example/\t", "https", "app.lumor.example", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto u = url::parse(c.input);
        // Standing in the test body itself, this ends the whole test at the first row that does
        // not parse, since the getters below need a value.
        ASSERT_TRUE(u.ok()) << u.error();
        EXPECT_EQ(u->scheme(), c.scheme);
        EXPECT_EQ(u->hostname(), c.host);
        EXPECT_EQ(u->port(), c.port);
        EXPECT_TRUE(u->has_host());
    }
}

TEST(UrlParse, NonAddressesFailWithAReason) {
    // The first words have no scheme, and one starting with "-" cannot have one, as a scheme
    // begins with a letter. Blank input is empty after trimming. The others have a scheme but a
    // bad authority: no host before the port or after the "@", a space, an open bracket, port
    // 65536 above the limit of 65535, a letter in the port, or an escaped NUL that is forbidden
    // once decoded.
    for (const char* input : {"app/corvanta", "/app/corvanta", "--lumor-signin-state", "", "   ", "https://",
                              "https://:443/", "https://exa mple.com/", "https://[::1/", "https://h:65536/",
                              "https://h:8a/", "http://a%00b/", "https://user@/"}) {
        SCOPED_TRACE(input);
        const auto u = url::parse(input);
        ASSERT_FALSE(u.ok()) << "parsed as " << u->href();
        EXPECT_FALSE(u.error().empty());
    }
}

TEST(UrlParse, OptionWordsAndBareWordsAreNoAbsoluteAddress) {
    // "foo:bar" is an absolute URL with an opaque path, but never an https address with a host.
    const auto u = url::parse("lumor:open");
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(u->scheme(), "lumor");
    EXPECT_FALSE(u->has_host());
    // With no slash after the colon the rest is kept as one opaque string, "open", and is not
    // split into segments. A test of the parse result alone would therefore let such words
    // through; scheme and host have to be looked at too.
    EXPECT_TRUE(u->has_opaque_path());
}

TEST(UrlParse, SecondInstanceGetsTheNormalisedAddress) {
    const auto u = url::parse("HTTPS://App.Lumor.Example:443/App/Corvanta?Q=1#F");
    ASSERT_TRUE(u.ok());
    // Scheme and host are lowered and the default port 443 is dropped, while path, query and
    // fragment keep their capitals because case can matter there.
    EXPECT_EQ(u->href(), "https://app.lumor.example/App/Corvanta?Q=1#F");
}

TEST(UrlParse, Getters) {
    const auto u = url::parse("HTTP://us%65r:p%40ss@[::FFFF:192.168.0.1]:8080/a/./b/../c?x=1&y#frag");
    ASSERT_TRUE(u.ok()) << u.error();
    EXPECT_EQ(u->href(), "http://us%65r:p%40ss@[::ffff:c0a8:1]:8080/a/c?x=1&y#frag");
    // The origin leaves out the user information and keeps 8080, as that is not the default port
    // of http.
    EXPECT_EQ(u->origin(), "http://[::ffff:c0a8:1]:8080");
    EXPECT_EQ(u->protocol(), "http:");
    EXPECT_EQ(u->username(), "us%65r");
    EXPECT_EQ(u->password(), "p%40ss");
    EXPECT_EQ(u->host(), "[::ffff:c0a8:1]:8080");
    EXPECT_EQ(u->hostname(), "[::ffff:c0a8:1]");
    EXPECT_EQ(u->port(), "8080");
    EXPECT_EQ(u->pathname(), "/a/c");
    EXPECT_EQ(u->search(), "?x=1&y");
    EXPECT_EQ(u->hash(), "#frag");
    EXPECT_TRUE(u->is_special());

    // Query and fragment are present but empty here. href keeps both marks, yet search and hash
    // return an empty string and not a lone "?" or "#", so these getters cannot tell empty from
    // absent. The path may be empty because the scheme is not special; an http address would get
    // "/".
    const auto empty = url::parse("sc://h?#");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->href(), "sc://h?#");
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->hash(), "");
    EXPECT_EQ(empty->pathname(), "");
    // An origin that cannot be compared is serialized as the word "null", so two such URLs with
    // equal text here do not share an origin.
    EXPECT_EQ(empty->origin(), "null");
    EXPECT_FALSE(empty->is_special());
}

TEST(UrlParse, Origins) {
    // The default port disappears, so ":443" and no port give one https origin, while 444 on wss
    // stays. A blob URL takes its origin from the address inside it when that is an http or https
    // one; with file or an unknown scheme inside, the result is "null".
    const std::pair<const char*, const char*> cases[] = {
        {"https://app.lumor.example:443/x", "https://app.lumor.example"},
        {"wss://h:444/", "wss://h:444"},
        {"ftp://h/", "ftp://h"},
        {"blob:https://a.example:8/uuid", "https://a.example:8"},
        {"blob:file:///x", "null"},
        {"blob:sc://h/", "null"},
        {"file:///etc/passwd", "null"},
        {"sc://h/", "null"},
        {"data:text/plain,x", "null"},
    };
    for (const auto& [input, origin] : cases) {
        const auto u = url::parse(input);
        ASSERT_TRUE(u.ok()) << input;
        EXPECT_EQ(u->origin(), origin) << input;
    }
}

TEST(UrlParse, Hosts) {
    // IPv6 output shortens the longest run of zero groups, and the first one on a tie:
    // "1:0:0:2:0:0:0:3" gives "1:0:0:2::3", while "0:f:0:0:f:f:0:0" has two runs of two and
    // shortens the earlier. An embedded IPv4 address takes two groups, so it fits after six groups
    // but not after seven. A last label of digits, as in "foo.09", forces the IPv4 reading, and
    // "foo" then makes it fail.
    const Parsed cases[] = {
        // IPv4 in every number form; the last part may fill the remaining bytes.
        {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
        {"http://0177.0.0.1/", nullptr, "http://127.0.0.1/"},
        {"http://017700000001/", nullptr, "http://127.0.0.1/"},
        {"http://4294967295/", nullptr, "http://255.255.255.255/"},
        {"http://0xffffffff/", nullptr, "http://255.255.255.255/"},
        {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
        {"http://1.2.65535/", nullptr, "http://1.2.255.255/"},
        {"http://0x/", nullptr, "http://0.0.0.0/"},
        {"http://%30x7f.0.0.1/", nullptr, "http://127.0.0.1/"},
        {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", nullptr, "http://127.0.0.1/"},  // fullwidth 127
        {"http://4294967296/", nullptr, nullptr},
        {"http://1.2.3.256/", nullptr, nullptr},
        {"http://1.2.3.4.5/", nullptr, nullptr},
        {"http://256.0.0.1/", nullptr, nullptr},
        {"http://0..1/", nullptr, nullptr},
        // "Ends in a number": the last label decides whether the host must be an IPv4 address.
        {"http://foo.09/", nullptr, nullptr},
        {"http://foo.0x/", nullptr, nullptr},
        {"http://foo.0xg/", nullptr, "http://foo.0xg/"},
        {"http://1.a/", nullptr, "http://1.a/"},
        {"http://a.1/", nullptr, nullptr},
        {"http://09.example/", nullptr, "http://09.example/"},
        // IPv6 with compression and an embedded IPv4 address.
        {"http://[0:0:0:0:0:0:0:0]/", nullptr, "http://[::]/"},
        {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
        {"http://[0:f:0:0:f:f:0:0]/", nullptr, "http://[0:f::f:f:0:0]/"},
        {"http://[ABCD::EF]/", nullptr, "http://[abcd::ef]/"},
        {"http://[::127.0.0.1]/", nullptr, "http://[::7f00:1]/"},
        {"http://[1:2:3:4:5:6:1.2.3.4]/", nullptr, "http://[1:2:3:4:5:6:102:304]/"},
        {"http://[1::2::3]/", nullptr, nullptr},
        {"http://[::1.2.3]/", nullptr, nullptr},
        {"http://[::01.2.3.4]/", nullptr, nullptr},
        {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, nullptr},
        {"http://[:1]/", nullptr, nullptr},
        {"http://[1:]/", nullptr, nullptr},
        {"http://[::1]x/", nullptr, nullptr},
        {"sc://[::1]/", nullptr, "sc://[::1]/"},
        {"sc://[v1.x]/", nullptr, nullptr},
        // UTS 46: mapping, non-transitional processing, joiners, Bidi, Punycode checks; hyphens and
        // lengths are not checked.
        {"http://fa\xC3\x9F.de/", nullptr, "http://xn--fa-hia.de/"},
        {"http://XN--FA-HIA.DE/", nullptr, "http://xn--fa-hia.de/"},
        {"http://B\xC3\xBC" "cher.example/", nullptr, "http://xn--bcher-kva.example/"},
        {"http://%e2%98%83/", nullptr, "http://xn--n3h/"},
        {"http://a\xC2\xAD" "b/", nullptr, "http://ab/"},  // soft hyphen is ignored
        {"http://ab--cd.example/", nullptr, "http://ab--cd.example/"},
        {"http://-ab-.example/", nullptr, "http://-ab-.example/"},
        {"http://a..b/", nullptr, "http://a..b/"},
        {"http://a_b.example/", nullptr, "http://a_b.example/"},
        {"http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/", nullptr,
         "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/"},
        {"http://a\xE2\x80\x8D" "b/", nullptr, nullptr},  // ZWJ outside a joining context
        {"http://%ef%bc%85/", nullptr, nullptr},          // fullwidth % maps to a forbidden code point
        // An all-ASCII domain is only lower-cased, also when an "xn--" label would fail UTS 46; in a
        // domain with non-ASCII code points the same label fails it.
        {"http://xn--a/", nullptr, "http://xn--a/"},
        {"http://XN--/", nullptr, "http://xn--/"},
        {"http://xn--abc-/", nullptr, "http://xn--abc-/"},          // Punycode that decodes to ASCII only
        {"http://xn--8i7caa.Example/", nullptr, "http://xn--8i7caa.example/"},  // decodes to mapped code points
        {"http://a.xn--pokxncvks/", nullptr, "http://a.xn--pokxncvks/"},
        {"http://xn--a%2E%41/", nullptr, "http://xn--a.a/"},        // ASCII after percent-decoding
        {"http://xn--a.\xC3\xA4/", nullptr, nullptr},
        {"http://xn--abc-.\xC3\xA4/", nullptr, nullptr},
        {"http://xn--a.0x10/", nullptr, nullptr},                  // still ends in a number
        {"http://xn--a%00/", nullptr, nullptr},                    // still no forbidden code point
        {"http://0x10.\xD7\x90" "1./", nullptr, nullptr},  // Bidi domain with a label starting with a digit
        {"http://a\xD8\xA7/", nullptr, nullptr},           // Latin then Arabic in one label
        {"http://\xEF\xBF\xBD/", nullptr, nullptr},
        {"http://%C3%A9/", nullptr, "http://xn--9ca/"},
        {"http://%c3/", nullptr, nullptr},                 // invalid UTF-8 becomes U+FFFD, which is disallowed
        {"http://a<b/", nullptr, nullptr},
        {"http://a^b/", nullptr, nullptr},
        {"http://a%25b/", nullptr, nullptr},
        {"http://a%7fb/", nullptr, nullptr},
        // Opaque hosts of non-special URLs keep their case and are percent-encoded, not mapped.
        {"sc://\xC3\xA4/", nullptr, "sc://%C3%A4/"},
        {"sc://EXAMPLE/", nullptr, "sc://EXAMPLE/"},
        {"sc://%00/", nullptr, "sc://%00/"},
        {"sc://a b/", nullptr, nullptr},
        {"sc://a^b/", nullptr, nullptr},
        {"sc://a%b/", nullptr, "sc://a%b/"},
        {"sc://x/", nullptr, "sc://x/"},
        {"sc:///p", nullptr, "sc:///p"},
    };
    // Successful rows are also parsed a second time, so a host such as "xn--fa-hia.de" is checked
    // both as output and as input.
    for (const Parsed& c : cases) expect_href(c);
}

// Each part of the URL has its own set of characters to escape. An apostrophe becomes "%27" in the
// query of a special scheme but stays in the same query under sc, and a backquote stays in the
// query but becomes "%60" in the fragment.
TEST(UrlParse, PortsUserinfoPathsQueriesFragments) {
    // Ports are compared as numbers, so "0080" is 80 and vanishes under http, while sc has no
    // default and keeps ":80". The last "@" ends the user information and the first ":" in it
    // starts the password; later ones are escaped, giving "a%40b" and "b%3Ac". "%2e" counts as a
    // dot: in "/b/c/./../../g" the two double dots remove c and then b, leaving "/g".
    const Parsed cases[] = {
        {"http://h:80/", nullptr, "http://h/"},
        {"http://h:0080/", nullptr, "http://h/"},
        {"https://h:443/", nullptr, "https://h/"},
        {"ws://h:80/", nullptr, "ws://h/"},
        {"wss://h:443/", nullptr, "wss://h/"},
        {"ftp://h:21/", nullptr, "ftp://h/"},
        {"sc://h:80/", nullptr, "sc://h:80/"},
        {"http://h:65535/", nullptr, "http://h:65535/"},
        {"http://h:0/", nullptr, "http://h:0/"},
        {"http://h:/", nullptr, "http://h/"},
        {"http://h:00000000000000000000000443/", nullptr, "http://h:443/"},
        {"http://h:65536/", nullptr, nullptr},
        {"http://h:-1/", nullptr, nullptr},
        {"http://h:1 /", nullptr, nullptr},
        {"http://@h/", nullptr, "http://h/"},
        {"http://:@h/", nullptr, "http://h/"},
        {"http://a@b@c/", nullptr, "http://a%40b@c/"},
        {"http://a:b:c@h/", nullptr, "http://a:b%3Ac@h/"},
        {"http://us er:p\"@h/", nullptr, "http://us%20er:p%22@h/"},
        {"http://\\@h/", nullptr, "http://h/"},  // the backslash counts as one of the slashes
        {"sc://\\@h/", nullptr, "sc://%5C@h/"},
        {"http://a/b/c/./../../g", nullptr, "http://a/g"},
        {"http://a/%2e%2E/b/%2e./c/.%2e/d", nullptr, "http://a/d"},
        {"http://h/a/..", nullptr, "http://h/"},
        {"http://h/a/.", nullptr, "http://h/a/"},
        {"http://h/x/.a/..", nullptr, "http://h/x/"},
        {"http://h/x/.a/.", nullptr, "http://h/x/.a/"},
        {"http://h/x/.a/../b", nullptr, "http://h/x/b"},
        {"http://h\\a\\b", nullptr, "http://h/a/b"},
        {"sc://h\\a\\b", nullptr, nullptr},  // not a delimiter here, so part of the host
        {"http://h/p^`{}|", nullptr, "http://h/p%5E%60%7B%7D|"},
        {"http://h/ \"<>", nullptr, "http://h/%20%22%3C%3E"},
        {"http://h/%zz%", nullptr, "http://h/%zz%"},
        {"http://h/\xC3\xA4", nullptr, "http://h/%C3%A4"},
        {"http://h/?'\"<>` ", nullptr, "http://h/?%27%22%3C%3E`"},
        {"sc://h/?'\"<>`", nullptr, "sc://h/?'%22%3C%3E`"},
        {"http://h/#'\"<>` {}", nullptr, "http://h/#'%22%3C%3E%60%20{}"},
        {"http://h/?a#b#c", nullptr, "http://h/?a#b#c"},
        {"\t\nhttps://h/\r\n a\tb ", nullptr, "https://h/%20ab"},
        {"https://h/\xFF", nullptr, "https://h/%EF%BF%BD"},  // ill-formed UTF-8 is read as U+FFFD
        {"https://h/a\xC3", nullptr, "https://h/a%EF%BF%BD"},
        {"https://h/\xE2\x82x", nullptr, "https://h/%EF%BF%BDx"},  // one U+FFFD for a cut-short sequence
        {"https://h/\xF0\x9F\x92\xA9\xED\xA0\x80", nullptr, "https://h/%F0%9F%92%A9%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"https://h/\t\xC3\xA4", nullptr, "https://h/%C3%A4"},
        {"\x01https://h/\x1F", nullptr, "https://h/"},
        {"https://h/\x7F", nullptr, "https://h/%7F"},
        // Non-special paths: "/." keeps a path that starts with an empty segment from reading as a host.
        {"nonspecial:/.//p", nullptr, "nonspecial:/.//p"},
        {"nonspecial:/..//p", nullptr, "nonspecial:/.//p"},
        {"nonspecial:/a/..", nullptr, "nonspecial:/"},
        {"//x/../../..//y", "nonspecial:/a", "nonspecial://x//y"},
        {"..", "sc://h/p?q", "sc://h/"},
        {"sc://h/%2e%2e", nullptr, "sc://h/"},
        {"foo:/%5C/.%2e/%2E%2e", nullptr, "foo:/"},
        // Opaque paths: a space right before "?" or "#" is encoded so that the path never ends in one.
        {"sc:a b ?q", nullptr, "sc:a b%20?q"},
        {"sc:a b #f", nullptr, "sc:a b%20#f"},
        {"sc:a b ", nullptr, "sc:a b"},
        {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
        {"mailto:x@y?z", nullptr, "mailto:x@y?z"},
        {"data:text/html,<p>\x01x", nullptr, "data:text/html,<p>%01x"},
        {"sc:\xC3\xA4", nullptr, "sc:%C3%A4"},
    };
    for (const Parsed& c : cases) expect_href(c);
}

TEST(UrlParse, RelativeResolution) {
    // A plain name replaces the last segment, so "p" against "/foo/bar" gives "/foo/p". An empty
    // input keeps path and query but drops the fragment. "http:x" is relative under an http base
    // and an absolute address with host x under https. Under sc a scheme makes the input absolute
    // at once. An opaque base has no segments to resolve against, so it accepts a lone fragment
    // but neither a path nor a query.
    const Parsed cases[] = {
        {"//host/p", "http://example.org/foo/bar?q#f", "http://host/p"},
        {"/p", "http://example.org/foo/bar?q#f", "http://example.org/p"},
        {"p", "http://example.org/foo/bar?q#f", "http://example.org/foo/p"},
        {"?x", "http://example.org/foo/bar?q#f", "http://example.org/foo/bar?x"},
        {"#y", "http://example.org/foo/bar?q#f", "http://example.org/foo/bar?q#y"},
        {"", "http://example.org/foo/bar?q#f", "http://example.org/foo/bar?q"},
        {"", "http://h/p?", "http://h/p?"},  // an empty query is still a query
        {"#f", "http://h/p?", "http://h/p?#f"},
        {"../..", "http://example.org/a/b/c", "http://example.org/"},
        {"\\\\x\\y", "http://example.org/a", "http://x/y"},
        {"http:x", "http://b/p/q", "http://b/p/x"},
        {"http:x", "https://b/p/q", "http://x/"},
        {"https:/x", "http://b/", "https://x/"},
        {"sc:x", "sc://h/p", "sc:x"},
        {"x", "sc://h/a/b", "sc://h/a/x"},
        {"#only", "sc:opaque?q", "sc:opaque?q#only"},
        {"x", "sc:opaque", nullptr},
        {"?q", "about:blank", nullptr},
        {"x#y", "about:blank", nullptr},
        {"x", nullptr, nullptr},
        {"https://h/p", "sc:opaque", "https://h/p"},
    };
    for (const Parsed& c : cases) expect_href(c);
}

TEST(UrlParse, FileUrls) {
    // A drive letter is a single letter followed by ":" or "|", written back with ":". It survives
    // "..": "/C:/a/../.." loses a and stops at "/C:/", while the ordinary segment "a:b" is
    // removed. A path starting with "/" takes over the base's drive unless it brings its own.
    // "localhost" turns into the empty host, and a port is refused.
    const Parsed cases[] = {
        {"file:///C|/demo", nullptr, "file:///C:/demo"},
        {"file:C|/demo", nullptr, "file:///C:/demo"},
        {"file://localhost/etc", nullptr, "file:///etc"},
        {"file://LOCALHOST/etc", nullptr, "file:///etc"},
        {"file://host/share/x", nullptr, "file://host/share/x"},
        {"file://HOST.Example/x", nullptr, "file://host.example/x"},
        {"file://C:/x", nullptr, "file:///C:/x"},
        {"file:///C:/a/../..", nullptr, "file:///C:/"},
        {"file:///a:b/..", nullptr, "file:///"},
        {"file:/a:b:c@h/%2e./../C|#x", nullptr, "file:///C:#x"},  // the drive letter ends up first
        {"file:/x", nullptr, "file:///x"},
        {"file:x", nullptr, "file:///x"},
        {"file:", nullptr, "file:///"},
        {"file://h:80/", nullptr, nullptr},
        {"file:c:\\foo\\bar", "file:///tmp/", "file:///c:/foo/bar"},
        {"/C:/x/../..", "file:///D:/y", "file:///C:/"},
        {"/x", "file:///D:/y", "file:///D:/x"},
        {"file:/x", "file:///C:/c", "file:///C:/x"},
        {"file:/x", "file:///a:b/c", "file:///x"},  // only a two-letter drive is taken from the base
        {"..", "file:///C:/", "file:///C:/"},
        {"x", "file://host/dir/file", "file://host/dir/x"},
        {"//h2/x", "file://host/dir/file", "file://h2/x"},
        {"?q", "file:///a/b", "file:///a/b?q"},
        {"C|", "file:///tmp/x", "file:///C:"},
    };
    for (const Parsed& c : cases) expect_href(c);
}

// ---- URL patterns ----

struct Match {
    // The raw address text, handed over unparsed, so a row can also hold text that is no address
    // and must simply not match.
    const char* address;
    bool expected;
};

// The pattern is compiled once and tried against the whole list. If it does not compile, the
// ASSERT leaves this helper before the pattern is used, and the caller goes on with its next
// pattern.
void expect_matches(const char* text, std::initializer_list<Match> cases) {
    const auto pattern = url::UrlPattern::compile(text);
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    EXPECT_EQ(pattern->source(), text);
    for (const Match& m : cases) EXPECT_EQ(pattern->test(m.address), m.expected) << text << " against " << m.address;
}

TEST(UrlPatternTest, PlatformOriginGrant) {
    // A pattern without a port stands for the default port, whereas its missing path, query and
    // fragment are open. The address is parsed before it is compared, so capitals, "%2E", ":0443"
    // and the full-width letter all match, and user information plays no part. Scheme and host
    // must match in full: a trailing dot, the name inside a path or query, or a blob URL around
    // the address gives false. Text that does not parse gives false as well, not an error.
    expect_matches("https://app.lumor.example",
                   {
                       {"https://app.lumor.example/", true},
                       {"https://app.lumor.example", true},
                       {"https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2#top", true},
                       {"https://APP.LUMOR.EXAMPLE/x", true},
                       {"HTTPS://app.lumor.example/", true},
                       {"https://app.lumor.example:443/", true},
                       {"https://app.lumor.example:0443/", true},
                       {"https://app%2Elumor.example/", true},
                       {"https://\xEF\xBD\x81pp.lumor.example/", true},
                       {"https://user:pw@app.lumor.example/", true},
                       {"https://app.lumor.example:8443/", false},
                       {"http://app.lumor.example/", false},
                       {"wss://app.lumor.example/", false},
                       {"https://app.lumor.example./", false},
                       {"https://app.lumor.example.evil.example/", false},
                       {"https://app.lumor.example@evil.example/", false},
                       {"https://evil.example/app.lumor.example", false},
                       {"https://evil.example/?https://app.lumor.example", false},
                       {"https://\xD0\xB0pp.lumor.example/", false},
                       {"https://api.lumor.example/", false},
                       {"https://lumor.example/", false},
                       {"blob:https://app.lumor.example/uuid", false},
                       {"app.lumor.example", false},
                       {"", false},
                   });
}

TEST(UrlPatternTest, SubHostGrant) {
    // The dot after the star is fixed text, so the bare domain and "evillumor.example" do not
    // match, while the star may span several labels, as in "deep.a". In the last row the backslash
    // ends the host of an https address just as a slash would, so the host is evil.example and the
    // "@" part belongs to the path.
    expect_matches("https://*.lumor.example",
                   {
                       {"https://app.lumor.example/", true},
                       {"https://api.lumor.example/x?y#z", true},
                       {"https://deep.a.lumor.example/", true},
                       {"https://APP.Lumor.Example/", true},
                       {"https://\xD0\xB0pp.lumor.example/", true},  // still a sub-host of the domain
                       {"https://lumor.example/", false},
                       {"https://evillumor.example/", false},
                       {"https://applumor.example/", false},
                       {"https://lumor.example.evil.example/", false},
                       {"https://app.lumor.example./", false},
                       {"https://app.lumor.examples/", false},
                       {"https://app.lumor.example:8443/", false},
                       {"http://app.lumor.example/", false},
                       {"https://evil.example\\@app.lumor.example/", false},
                   });
}

TEST(UrlPatternTest, DefaultsAndComponents) {
    // An empty or absent path, query and fragment, and the path "/", match anything.
    expect_matches("https://app.lumor.example/", {{"https://app.lumor.example/any/path?q#f", true}});
    // 443 is the default for https, so the pattern's port becomes empty, which is also what the
    // parsed address holds.
    expect_matches("https://app.lumor.example:443", {{"https://app.lumor.example/x", true},
                                                    {"https://app.lumor.example:8443/x", false}});
    // Scheme and host of the pattern are lowered when it is compiled; the address has been lowered
    // by the parser.
    expect_matches("HTTPS://APP.LUMOR.EXAMPLE", {{"https://app.lumor.example/x", true}});
    // Only the exact texts of a special scheme and its default port drop the port; any other spelling
    // stays a port that no parsed address (whose default port is gone) has.
    expect_matches("HTTPS://APP.LUMOR.EXAMPLE:443", {{"https://app.lumor.example/x", false}});
    expect_matches("https://app.lumor.example:0443", {{"https://app.lumor.example/x", false}});
    // Unlike a lone "/", this path does restrict. The star accepts nothing at all, so "/app/"
    // matches, but "/app" lacks the fixed slash before it.
    expect_matches("https://app.lumor.example/app/*", {{"https://app.lumor.example/app/", true},
                                                      {"https://app.lumor.example/app/corvanta", true},
                                                      {"https://app.lumor.example/app", false},
                                                      {"https://app.lumor.example/other", false}});
    // Here "?" follows a fixed letter and so starts the query; straight after a star it would be a
    // modifier, which does not compile. Once given, the query is compared, and "standalone=0"
    // already differs in the fixed part.
    expect_matches("https://app.lumor.example/app/corvanta?standalone=1&sv=*",
                   {{"https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2", true},
                    {"https://app.lumor.example/app/corvanta?standalone=0", false}});
    // The fragment is compared although path and query were left out and stay open.
    expect_matches("https://app.lumor.example#top", {{"https://app.lumor.example/#top", true},
                                                    {"https://app.lumor.example/#other", false}});
    // The star takes port 8443, which the pattern without a port refuses.
    expect_matches("https://app.lumor.example:*", {{"https://app.lumor.example:8443/", true}});
    // Both addresses use their scheme's default port, so the port left out of the pattern fits
    // each of them.
    expect_matches("*://app.lumor.example", {{"wss://app.lumor.example/", true}, {"https://app.lumor.example/", true}});
    // An explicit port that is not the default must be present in the address; leaving it out does
    // not match.
    expect_matches("https://app.lumor.example:8443", {{"https://app.lumor.example:8443/", true},
                                                     {"https://app.lumor.example/", false}});
    // Fixed text after a wildcard is canonicalized as a relative path; here dot segments empty it.
    expect_matches("https://app.lumor.example/*-/..", {{"https://app.lumor.example/x", true}});
}

TEST(UrlPatternTest, OutsideTheSubsetIsACompileError) {
    for (const char* text :
         {"https://:sub.lumor.example", "https://app.lumor.example/(.*)", "https://app.lumor.example/{x}?",
          "https://app.lumor.example/*?", "https://app.lumor.example/*+", "/app/*", "", "app.lumor.example",
          "https://app.lumor.example:65536", "https://exa mple.com", "https://[::1", "https://app%2Elumor.example",
          "https://a^b.lumor.example"}) {
        const auto p = url::UrlPattern::compile(text);
        EXPECT_FALSE(p.ok()) << text;
        // The EXPECT above does not stop the loop, and error may be read only when compiling
        // failed.
        if (!p.ok()) {
            EXPECT_NE(p.error().find("invalid URL pattern"), std::string::npos) << p.error();
        }
    }
}

// ---- label globs ----

TEST(GlobTest, WindowLabels) {
    struct Case {
        const char* glob;
        const char* label;
        bool expected;
    };
    // A glob has to cover the whole label, so "main" matches neither "xmain" nor "main " with a
    // trailing space, and case counts. A star accepts nothing as well as slashes and further
    // stars; "?" needs exactly one character. Inside brackets a star is literal, "!" at the front
    // negates the set, and a "]" directly after the opening bracket is a member, which is why
    // "[]]" matches "]".
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main ", false},
        {"main", "xmain", false},
        {"main", "mai", false},
        {"main", "", false},
        {"private-*", "private-", true},
        {"private-*", "private-1", true},
        {"private-*", "private-a/b*c", true},
        {"private-*", "Private-1", false},
        {"private-*", "private", false},
        {"private-*", "xprivate-1", false},
        {"lumor-tolvane-*", "lumor-tolvane-", true},
        {"lumor-tolvane-*", "lumor-tolvane-game-2", true},
        {"lumor-tolvane-*", "lumor-game", false},
        {"lumor-tolvane-*", "LUMOR-TOLVANE-x", false},
        {"*", "", true},
        {"*", "a/b", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a\xC3\xA4" "c", true},  // one character, not one byte
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]x", "cx", true},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "ax", false},
        {"[]]", "]", true},
        {"x[*]", "x*", true},
        {"x[*]", "xy", false},
    };
    for (const Case& c : cases) {
        const auto g = url::Glob::compile(c.glob);
        ASSERT_TRUE(g.ok()) << c.glob << ": " << g.error();
        // The label is printed in quotes so that an empty one or a trailing space can be seen in
        // the message.
        EXPECT_EQ(g->matches(c.label), c.expected) << c.glob << " against \"" << c.label << "\"";
        EXPECT_EQ(g->source(), c.glob);
    }
}

TEST(GlobTest, BadGlobsAreCompileErrors) {
    // Two sets that are not closed and one range that runs backwards. Compiling has to fail, since
    // a glob that merely matched nothing would hide the mistake.
    for (const char* text : {"[abc", "a[", "[z-a]"}) EXPECT_FALSE(url::Glob::compile(text).ok()) << text;
}

TEST(GlobTest, ManyStarsStayFast) {
    // Backtracking is bounded: this would take ages with naive recursion.
    const auto g = url::Glob::compile("*a*a*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(g.ok());
    // No time limit is set here, so a matcher that had become slow would show up as a test that
    // hangs, not as a wrong result.
    EXPECT_FALSE(g->matches(std::string(5000, 'a')));
}

}  // namespace
