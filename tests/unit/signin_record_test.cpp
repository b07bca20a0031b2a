/*
 * Tests the text form of a shared sign-in record from making to reading: the characters a token
 * may hold, the limits on a new record, the exact JSON written, the texts accepted or refused on
 * reading, and the conversion of wall-clock time to milliseconds. The tests are mostly tables,
 * where each row pairs an input with its expected result and one loop runs them all. Refusal shows
 * as an empty optional. The tests share only constant strings and small text builders, so they
 * need no order among themselves. A round trip through maker, writer and reader joins the
 * separately tested parts.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shared-signin/src/shared_record.hpp"

namespace lumor::signin {

// GoogleTest finds this through argument-dependent lookup when a check on a record fails, which
// would not reach into the unnamed namespace below, so it has to stay outside it. The cast makes v
// print as a number even if its type is character-sized. Of the token only the length is shown,
// which keeps a 4096-byte token out of the failure message.
void PrintTo(const SharedRecord& r, std::ostream* os) {
    *os << "{v=" << int(r.v) << " user_id=" << r.user_id << " token=" << r.refresh_token.size()
        << " bytes updated_at=" << r.updated_at << "}";
}

namespace {

// The shortest token length accepted; the tables refuse 15 characters.
const std::string TOKEN16(16, 'a');
// The longest token length accepted; the tables refuse 4097 characters.
const std::string TOKEN4096(4096, 'b');

// Adds the braces and nothing else, so a row can pass a stray comma or a broken member through
// unchanged.
std::string rec(const std::string& members) { return "{" + members + "}"; }

// A record text with the given user id and token, the other members fixed.
std::string with(const std::string& user_id, const std::string& token) {
    // Both values are pasted in without JSON escaping, so a quote or backslash in either would
    // change the structure of the text and not just the value.
    return R"({"v":1,"user_id":")" + user_id + R"(","refresh_token":")" + token + R"(","updated_at":5})";
}

// This check looks at characters alone and not at length, which is why the empty text passes here
// while a 15-character token is refused when a record is made.
TEST(SignInRecord, CheckTokenChars) {
    struct Case {
        std::string text;
        bool ok;
    };
    // The NUL row gives its length of 3 explicitly; built from the bare literal, the string would
    // end after the first letter and hold only an allowed character.
    const Case cases[] = {
        {"", true},
        {"AZaz09", true},
        {"+-./=_~", true},
        {"a b", false},
        {"a%b", false},
        {"a:b", false},
        {"a\x01", false},
        {"a\x7f", false},
        {"\xC3\xA9", false},
        {std::string("a\0b", 3), false},
        {"a\"b", false},
        {"a\\b", false},
        {"a,b", false},
        {"a!", false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_token_chars(c.text), c.ok) << c.text;
    // Every byte outside the allowed set is refused on its own.
    for (int b = 0; b < 256; ++b) {
        // Where char is signed, bytes from 128 up become negative here, so the range tests below
        // use b, which stays within 0 to 255.
        const char ch = static_cast<char>(b);
        // The string_view leaves out the literal's closing NUL, so byte 0 is not found and counts
        // as refused.
        const bool allowed = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                             std::string_view("+-./=_~").find(ch) != std::string_view::npos;
        // The count-and-character constructor gives a one-byte string even for byte 0, where a C
        // string would come out empty.
        EXPECT_EQ(check_token_chars(std::string(1, ch)), allowed) << b;
    }
}

// A user id has 1 to 64 characters out of letters, digits, underscore and hyphen; a token has 16
// to 4096 characters out of the set tested above. A breach of either rule gives no record.
TEST(SignInRecord, NewRecordRules) {
    struct Case {
        std::string user_id;
        std::string token;
        bool ok;
    };
    // Each refused row breaks one rule only. The token ending in a percent sign, for example, has
    // 15 letters plus that sign, so its length of 16 is fine and the character alone must cause
    // the refusal.
    const Case cases[] = {
        {"u", TOKEN16, true},
        {std::string(64, 'u'), TOKEN16, true},
        {std::string(65, 'u'), TOKEN16, false},
        {"", TOKEN16, false},
        {"a.b", TOKEN16, false},
        {"a b", TOKEN16, false},
        {"Az09_-", TOKEN16, true},
        {"\xC3\xA9", TOKEN16, false},
        {"u", std::string(15, 'a'), false},
        {"u", TOKEN4096, true},
        {"u", std::string(4097, 'b'), false},
        {"u", "abc+/=~._-defghij", true},
        {"u", "abcdefghijklmno%", false},
        {"u", "abcdefghijklmno ", false},
    };
    for (const auto& c : cases) {
        // The record's time can't be known beforehand, so readings on both sides bracket it; equal
        // values are allowed because all three can fall in the same millisecond.
        const auto before = now_ms();
        const auto r = new_shared_record(c.user_id, c.token);
        const auto after = now_ms();
        // An assertion and not an expectation, because the lines below dereference the optional
        // and must not run on an empty one that should have been filled.
        ASSERT_EQ(r.has_value(), c.ok) << c.user_id << " / " << c.token.size();
        if (!r) continue;
        EXPECT_EQ(r->v, 1);
        EXPECT_EQ(r->user_id, c.user_id);
        EXPECT_EQ(r->refresh_token, c.token);
        EXPECT_GE(r->updated_at, before);
        EXPECT_LE(r->updated_at, after);
    }
}

// The member order is fixed, no white space is written, and updated_at appears even when it is 0.
TEST(SignInRecord, WriterIsByteExact) {
    struct Case {
        SharedRecord record;
        std::string text;
    };
    // The writer doesn't apply the record rules: a one-character token is written here although
    // the reader would refuse it as too short. The lowest 64-bit value has no positive
    // counterpart, so a writer that negated it before printing the digits would overflow. Version
    // 255 has to come out as three digits and not as a single byte.
    const Case cases[] = {
        {{1, "u-1", "abcdefghijklmnop", 1700000000123}, R"({"v":1,"user_id":"u-1","refresh_token":"abcdefghijklmnop","updated_at":1700000000123})"},
        {{1, "u", "t", -5}, R"({"v":1,"user_id":"u","refresh_token":"t","updated_at":-5})"},
        {{1, "u", "t", 0}, R"({"v":1,"user_id":"u","refresh_token":"t","updated_at":0})"},
        {{1, "u", "t", std::numeric_limits<std::int64_t>::min()},
         R"({"v":1,"user_id":"u","refresh_token":"t","updated_at":-9223372036854775808})"},
        {{255, "u", "t", 1}, R"({"v":255,"user_id":"u","refresh_token":"t","updated_at":1})"},
        // Texts outside the record rules still get the standard escapes; "/" and non-ASCII stay.
        {{1, "a\"b\\c", "\b\t\n\f\r\x01\x1f/\xC3\xA9", 1},
         "{\"v\":1,\"user_id\":\"a\\\"b\\\\c\",\"refresh_token\":\"\\b\\t\\n\\f\\r\\u0001\\u001f/\xC3\xA9\","
         "\"updated_at\":1}"},
    };
    for (const auto& c : cases) EXPECT_EQ(shared_record_json(c.record), c.text);

    // The time in a fresh record varies from run to run, so the expected text takes it from the
    // record itself.
    const auto fresh = new_shared_record("user", TOKEN16);
    ASSERT_TRUE(fresh);
    const std::string text = shared_record_json(*fresh);
    EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos);
    EXPECT_TRUE(text.starts_with(R"({"v":1,)"));
    EXPECT_EQ(text, R"({"v":1,"user_id":"user","refresh_token":")" + TOKEN16 + R"(","updated_at":)" +
                        std::to_string(fresh->updated_at) + "}");
}

// One text for the reader, with a label for failure messages. An empty record means the text must
// be refused; otherwise it is the whole record expected back.
struct ReadCase {
    const char* what;
    std::string text;
    std::optional<SharedRecord> record;
};

// Builds an expected record. The version is fixed at 1 because the reader's rows accept no other;
// a text without updated_at is expected to give 0.
SharedRecord r(std::string user_id, std::string token, std::int64_t updated_at) {
    return {1, std::move(user_id), std::move(token), updated_at};
}

TEST(SignInRecord, ReaderRules) {
    // A valid token, so that a refused row fails for the fault in its label and not for its token.
    const std::string T = TOKEN16;
    // Has no braces, no trailing comma and no updated_at, so rows can add members before or after
    // it and wrap the result with rec.
    const std::string base = R"("v":1,"user_id":"u","refresh_token":")" + T + "\"";
    // Several numbers would pass if narrowed before the range check: v 257 cut to eight bits is 1,
    // and updated_at 18446744073709551616 is 2 to the 64th, which wraps to 0. The version must be
    // written as the plain integer 1, so 1.0 and 1e0 are refused despite their equal value. The
    // rows with 100000 open brackets would exhaust the stack of a reader that recursed once per
    // level. NUL bytes are added with explicit lengths, since a C string would drop them.
    const ReadCase cases[] = {
        {"plain", rec(base + R"(,"updated_at":7)"), r("u", T, 7)},
        {"other order", R"({"updated_at":7,"refresh_token":")" + T + R"(","user_id":"u","v":1})", r("u", T, 7)},
        {"no updated_at", rec(base), r("u", T, 0)},
        {"white space around", " \t\r\n" + rec(base) + " \n\t\r", r("u", T, 0)},
        {"white space inside", "{ \"v\" : 1 ,\n\"user_id\":\"u\", \"refresh_token\" :\"" + T + "\" }", r("u", T, 0)},
        {"trailing text", rec(base) + "x", std::nullopt},
        {"two values", rec(base) + rec(base), std::nullopt},
        {"trailing comma", rec(base + ","), std::nullopt},
        {"form feed around", "\f" + rec(base), std::nullopt},
        {"no-break space around", "\xC2\xA0" + rec(base), std::nullopt},
        {"byte order mark before", "\xEF\xBB\xBF" + rec(base), std::nullopt},
        {"NUL after", rec(base) + std::string(1, '\0'), std::nullopt},
        {"NUL and text after", rec(base) + std::string("\0x", 2), std::nullopt},
        {"NUL before", std::string(1, '\0') + rec(base), std::nullopt},
        {"empty", "", std::nullopt},
        {"only white space", "  \n", std::nullopt},
        {"not JSON", "hello", std::nullopt},
        // v: kinds and range
        {"v 2", rec(R"("v":2,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v 0", rec(R"("v":0,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v 1.0", rec(R"("v":1.0,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v 1e0", rec(R"("v":1e0,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v 257", rec(R"("v":257,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v 256", rec(R"("v":256,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v -1", rec(R"("v":-1,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v string", rec(R"("v":"1","user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v true", rec(R"("v":true,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v null", rec(R"("v":null,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v object", rec(R"("v":{},"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v array", rec(R"("v":[1],"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v -0", rec(R"("v":-0,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v missing", rec(R"("user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        // updated_at: kinds and range
        {"updated_at max", rec(base + R"(,"updated_at":9223372036854775807)"),
         r("u", T, std::numeric_limits<std::int64_t>::max())},
        {"updated_at min", rec(base + R"(,"updated_at":-9223372036854775808)"),
         r("u", T, std::numeric_limits<std::int64_t>::min())},
        {"updated_at above max", rec(base + R"(,"updated_at":9223372036854775808)"), std::nullopt},
        {"updated_at below min", rec(base + R"(,"updated_at":-9223372036854775809)"), std::nullopt},
        {"updated_at huge", rec(base + R"(,"updated_at":18446744073709551616)"), std::nullopt},
        {"updated_at fraction", rec(base + R"(,"updated_at":1.5)"), std::nullopt},
        {"updated_at exponent", rec(base + R"(,"updated_at":1e3)"), std::nullopt},
        {"updated_at string", rec(base + R"(,"updated_at":"1")"), std::nullopt},
        {"updated_at null", rec(base + R"(,"updated_at":null)"), std::nullopt},
        {"updated_at negative", rec(base + R"(,"updated_at":-3)"), r("u", T, -3)},
        // texts: kinds, escapes, missing
        {"user_id number", rec(R"("v":1,"user_id":5,"refresh_token":")" + T + "\""), std::nullopt},
        {"user_id null", rec(R"("v":1,"user_id":null,"refresh_token":")" + T + "\""), std::nullopt},
        {"user_id missing", rec(R"("v":1,"refresh_token":")" + T + "\""), std::nullopt},
        {"token number", rec(R"("v":1,"user_id":"u","refresh_token":1234567890123456789)"), std::nullopt},
        {"token missing", rec(R"("v":1,"user_id":"u")"), std::nullopt},
        {"escaped letters", rec(R"("v":1,"user_id":"\u0075\u002d1","refresh_token":")" + T + "\""), r("u-1", T, 0)},
        {"escaped slash in token", rec(R"("v":1,"user_id":"u","refresh_token":"abcdefghijklmno\/")"),
         r("u", "abcdefghijklmno/", 0)},
        {"escaped space in user id", rec(R"("v":1,"user_id":"a\u0020b","refresh_token":")" + T + "\""), std::nullopt},
        {"escaped quote in token", rec(R"("v":1,"user_id":"u","refresh_token":"abcdefghijklmno\"")"), std::nullopt},
        {"bad escape", rec(R"("v":1,"user_id":"\x75","refresh_token":")" + T + "\""), std::nullopt},
        {"raw control in string", rec("\"v\":1,\"user_id\":\"u\x01\",\"refresh_token\":\"" + T + "\""), std::nullopt},
        {"invalid UTF-8 in unknown member", rec(base + ",\"x\":\"\xFF\""), std::nullopt},
        // duplicates
        {"user_id twice", rec(base + R"(,"user_id":"u")"), std::nullopt},
        {"v twice", rec(base + R"(,"v":1)"), std::nullopt},
        {"refresh_token twice", rec(base + R"(,"refresh_token":")" + T + "\""), std::nullopt},
        {"updated_at twice", rec(base + R"(,"updated_at":1,"updated_at":1)"), std::nullopt},
        {"unknown twice", rec(base + R"(,"x":1,"x":2)"), r("u", T, 0)},
        // unknown members skipped, whatever they hold
        {"unknown scalar", rec(base + R"(,"extra":"y")"), r("u", T, 0)},
        {"unknown nested", rec(R"("x":{"v":2,"user_id":[1,{"a":null}]},)" + base + R"(,"y":[[],{}])"), r("u", T, 0)},
        {"unknown float", rec(base + R"(,"z":-1.5e300)"), r("u", T, 0)},
        // Valid JSON that a general library refuses is skipped all the same.
        {"unknown number beyond double", rec(base + R"(,"z":1e400,"w":-1E+99999)"), r("u", T, 0)},
        {"unknown integer beyond 64 bits", rec(base + R"(,"z":123456789012345678901234567890)"), r("u", T, 0)},
        {"unknown lone surrogates", rec(base + R"(,"z":"\ud800 \udc00 \ud800\u0041")"), r("u", T, 0)},
        {"unknown surrogate pair", rec(base + R"(,"z":"\ud83d\ude00","\ud800":1)"), r("u", T, 0)},
        {"unknown deep nesting", rec(base + ",\"z\":" + std::string(100000, '[') + std::string(100000, ']')),
         r("u", T, 0)},
        {"unknown deep nesting unclosed", rec(base + ",\"z\":" + std::string(100000, '[')), std::nullopt},
        {"unknown all kinds", rec(base + R"(,"z":[true,false,null,-0,0.5e-3,"\"\\\/\b\f\n\r\t",{"a":{}},[]])"),
         r("u", T, 0)},
        {"unknown empty key", rec(base + R"(,"":1)"), r("u", T, 0)},
        // Grammar faults inside a skipped member still make it no record.
        {"unknown leading zero", rec(base + R"(,"z":01)"), std::nullopt},
        {"unknown plus sign", rec(base + R"(,"z":+1)"), std::nullopt},
        {"unknown bare point", rec(base + R"(,"z":1.)"), std::nullopt},
        {"unknown point first", rec(base + R"(,"z":.5)"), std::nullopt},
        {"unknown bare exponent", rec(base + R"(,"z":1e)"), std::nullopt},
        {"unknown lone minus", rec(base + R"(,"z":-)"), std::nullopt},
        {"unknown NaN", rec(base + R"(,"z":NaN)"), std::nullopt},
        {"unknown short literal", rec(base + R"(,"z":tru)"), std::nullopt},
        {"unknown capital literal", rec(base + R"(,"z":True)"), std::nullopt},
        {"unknown bad escape", rec(base + R"(,"z":"\x41")"), std::nullopt},
        {"unknown short unicode escape", rec(base + R"(,"z":"\u12G4")"), std::nullopt},
        {"unknown raw tab in string", rec(base + ",\"z\":\"a\tb\""), std::nullopt},
        {"unknown single quotes", rec(base + R"(,"z":'a')"), std::nullopt},
        {"unknown trailing comma in array", rec(base + R"(,"z":[1,])"), std::nullopt},
        {"unknown trailing comma in object", rec(base + R"(,"z":{"a":1,})"), std::nullopt},
        {"unknown missing colon", rec(base + R"(,"z":{"a" 1})"), std::nullopt},
        {"unknown key not a string", rec(base + R"(,"z":{a:1})"), std::nullopt},
        {"unknown mismatched close", rec(base + R"(,"z":[1})"), std::nullopt},
        {"unknown two values", rec(base + R"(,"z":1 2)"), std::nullopt},
        {"unknown value missing", rec(base + R"(,"z":)"), std::nullopt},
        {"unknown comment", rec(base + R"(,"z":1/**/)"), std::nullopt},
        {"key without value", rec(base + R"(,"z")"), std::nullopt},
        {"comma first", "{," + base + "}", std::nullopt},
        {"escaped surrogate pair in user id", rec(R"("v":1,"user_id":"\ud83d\ude00","refresh_token":")" + T + "\""),
         std::nullopt},
        {"v with leading zero", rec(R"("v":01,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v with plus", rec(R"("v":+1,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"v 1e-0", rec(R"("v":1E-0,"user_id":"u","refresh_token":")" + T + "\""), std::nullopt},
        {"key case differs", rec(base + R"(,"V":"x","Updated_At":1.5)"), r("u", T, 0)},
        {"escaped key given twice", rec(base + R"(,"\u0076":1)"), std::nullopt},
        {"escaped key", rec(R"("\u0076":1,"user_id":"u","refresh_token":")" + T + "\""), r("u", T, 0)},
        // array form
        {"array of three", R"([1,"u",")" + T + R"("])", r("u", T, 0)},
        {"array of four", R"([1,"u",")" + T + R"(",9])", r("u", T, 9)},
        {"array of two", R"([1,"u"])", std::nullopt},
        {"array of five", R"([1,"u",")" + T + R"(",9,0])", std::nullopt},
        {"array empty", "[]", std::nullopt},
        {"array v float", R"([1.0,"u",")" + T + R"("])", std::nullopt},
        {"array updated_at string", R"([1,"u",")" + T + R"(","9"])", std::nullopt},
        {"array nested element", R"([1,["u"],")" + T + R"("])", std::nullopt},
        {"array v 2", R"([2,"u",")" + T + R"("])", std::nullopt},
        // other values
        {"string", "\"x\"", std::nullopt},
        {"number", "1", std::nullopt},
        {"null", "null", std::nullopt},
        {"true", "true", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"unclosed", "{" + base, std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing optionals covers both outcomes at once: two empty ones are equal, and an empty
        // one never equals a filled one.
        EXPECT_EQ(parse_shared_record(c.text), c.record) << c.what;
    }
}

// The reader holds to the same limits as the maker of new records, so text from elsewhere can't
// bring in a user id or token that new_shared_record would refuse.
TEST(SignInRecord, ReaderAppliesRecordRulesAtTheirBoundaries) {
    struct Case {
        std::string user_id;
        std::string token;
        bool ok;
    };
    // Lengths count bytes: the last token is 14 letters plus a two-byte character, 16 in all, so
    // it meets the minimum and is refused for its characters.
    const Case cases[] = {
        {"", TOKEN16, false},
        {"u", TOKEN16, true},
        {std::string(64, 'u'), TOKEN16, true},
        {std::string(65, 'u'), TOKEN16, false},
        {"u", std::string(15, 'a'), false},
        {"u", TOKEN4096, true},
        {"u", std::string(4097, 'a'), false},
        {"u.v", TOKEN16, false},
        {"u", "abcdefghijklmno%", false},
        {"u", "abcdefghijklmno:", false},
        {"u", "abcdefghijklmn\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        // Pasting without escapes works here because no row holds a quote or a backslash.
        const auto parsed = parse_shared_record(with(c.user_id, c.token));
        EXPECT_EQ(parsed.has_value(), c.ok) << c.user_id.size() << " / " << c.token;
    }
}

TEST(SignInRecord, WrittenRecordsReadBack) {
    // The pairs cover the shortest user id and token, the longest of both, and the punctuation
    // each may hold. The explicit std::string gives all pairs one type, which the braced list
    // needs for its element type to be deduced.
    for (const auto& [user, token] : {std::pair{std::string("u"), TOKEN16},
                                      std::pair{std::string(64, 'Z'), TOKEN4096},
                                      std::pair{std::string("a_b-C9"), std::string("+-./=_~0123456789")}}) {
        const auto made = new_shared_record(user, token);
        ASSERT_TRUE(made);
        // The whole record is compared, so updated_at must also survive the trip unchanged.
        EXPECT_EQ(parse_shared_record(shared_record_json(*made)), made);
    }
}

// Nanoseconds are cut down to whole milliseconds, not rounded, and times before the epoch become
// 0.
TEST(SignInRecord, EpochMilliseconds) {
    struct Case {
        timespec wall;
        std::int64_t ms;
    };
    // 999999 ns is still 0 ms, and one nanosecond more gives 1. For 1 s and 999999999 ns the
    // result is 1000 + 999 = 1999. The pair -1 s and 999999999 ns lies one nanosecond before the
    // epoch and gives 0, as does a time far earlier.
    const Case cases[] = {
        {{0, 0}, 0},
        {{0, 999'999}, 0},
        {{0, 1'000'000}, 1},
        {{1, 999'999'999}, 1999},
        {{1700000000, 123'456'789}, 1700000000123},
        {{-1, 999'999'999}, 0},
        {{-1700000000, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(epoch_ms(c.wall), c.ms) << c.wall.tv_sec;

    // Ties now_ms to the real-time clock: its value must lie between two direct readings,
    // converted by the same function so that all three are cut to milliseconds alike.
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    const auto now = now_ms();
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(now, epoch_ms(before));
    EXPECT_LE(now, epoch_ms(after));
}

}  // namespace
}  // namespace lumor::signin
