// The argument reader: keys, kinds, absent values and the exact answer texts.
#include "platform/shell/core/arguments.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lumor::shell {
namespace {

// Picks the function that read() calls for a case. A new enumerator needs a branch there as well,
// or its cases render as "unreachable".
enum class Reader {
    RequiredString,
    OptionalString,
    OptionalNumber,
    OptionalUnsigned,
    RequiredUnsigned,
    RequiredStringList,
    OptionalValue,
};

// One row of the table, filled by position, so the order of these fields has to match the
// initializers in CASES.
struct Case {
    const char* command;
    const char* body;  // JSON text, or nullptr for a raw-bytes body
    Reader reader;
    const char* key;
    // "s:<text>", "n:<number>", "u:<number>", "l:<strings joined by |>", "j:<JSON>", "absent", or the
    // error text prefixed "E:"
    std::string expected;
};

// The render overloads flatten a result into one string, so that values and failures of different
// types fit a single expected column. The prefix keeps them apart: an empty string renders as
// "s:", never as "absent" or an error.
std::string render(const Argument<std::string>& r) { return r ? "s:" + *r : "E:" + r.error(); }
std::string render(const Argument<std::optional<std::string>>& r) {
    // Two layers are opened in turn: the outer one tells whether the read failed, the inner one
    // whether a value was there. Testing only the inner one would lose the error text.
    if (!r) return "E:" + r.error();
    return *r ? "s:" + **r : "absent";
}
std::string render(const Argument<std::optional<double>>& r) {
    if (!r) return "E:" + r.error();
    // Going through Json keeps the mark of a double: the body's integer 100 renders as "n:100.0",
    // which shows that the reader converted it. std::to_string would print six decimals instead.
    return *r ? "n:" + Json(**r).dump() : "absent";
}
// The value stays a 64-bit integer up to the text, so 18446744073709551615 can be compared digit
// by digit; a double would round it.
std::string render(const Argument<std::optional<std::uint64_t>>& r) {
    if (!r) return "E:" + r.error();
    return *r ? "u:" + std::to_string(**r) : "absent";
}

std::string render(const Argument<std::uint64_t>& r) { return r ? "u:" + std::to_string(*r) : "E:" + r.error(); }
std::string render(const Argument<std::vector<std::string>>& r) {
    if (!r) return "E:" + r.error();
    std::string out = "l:";
    // The separator goes before each item but the first, so "a" and "b" give "l:a|b". An empty
    // list and a list of one empty string both give "l:", and an item holding '|' looks like two.
    for (std::size_t i = 0; i < r->size(); ++i) out += (i ? "|" : "") + (*r)[i];
    return out;
}
std::string render(const Argument<Json>& r) { return r ? "j:" + r->dump() : "E:" + r.error(); }

// Runs one case from body text to rendered answer. The body is built afresh for each call, so no
// case can affect another.
std::string read(const Case& c) {
    // A null body stands for the raw-bytes kind, and the three bytes are arbitrary filler. Both
    // branches are wrapped in Body because the conditional needs one common type.
    Body body = c.body ? Body(Json::parse(c.body)) : Body(std::vector<std::uint8_t>{1, 2, 3});
    switch (c.reader) {
        case Reader::RequiredString: return render(required_string(c.command, body, c.key));
        case Reader::OptionalString: return render(optional_string(c.command, body, c.key));
        case Reader::OptionalNumber: return render(optional_number(c.command, body, c.key));
        case Reader::OptionalUnsigned: return render(optional_unsigned(c.command, body, c.key));
        case Reader::RequiredUnsigned: return render(required_unsigned(c.command, body, c.key));
        case Reader::RequiredStringList: return render(required_string_list(c.command, body, c.key));
        case Reader::OptionalValue: return render(optional_value(c.command, body, c.key));
    }
    // Reached only when no case above matches the reader; the text carries no prefix used by
    // render, so such a row fails visibly.
    return "unreachable";
}

// The whole answer for an absent key, with the "E:" that render puts before errors. A null value
// gives a different text for a required string: there the key is present but of the wrong kind.
const std::string MISSING_OP =
    "E:invalid args `op` for command `lumor_window_ctl`: command lumor_window_ctl missing required key op";
// The frames hold the part of the answer that comes before the reason, so a case adds only the
// mismatch itself, such as "invalid type: null, expected a string".
const std::string OP_FRAME = "E:invalid args `op` for command `lumor_window_ctl`: ";
const std::string WIDTH_FRAME = "E:invalid args `width` for command `lumor_window_ctl`: ";
const std::string TOTAL_FRAME = "E:invalid args `total` for command `lumor_update_begin`: ";
const std::string ID_FRAME = "E:invalid args `eventId` for command `plugin:event|unlisten`: ";
const std::string PATHS_FRAME = "E:invalid args `paths` for command `plugin:path|join`: ";

// Entries are built from the strings above during static initialization, which follows the order
// of definition within a file. Moving this table above those strings would read them before they
// are constructed.
const std::vector<Case> CASES = {
    // Required string.
    {"lumor_window_ctl", R"({"op":"size"})", Reader::RequiredString, "op", "s:size"},
    {"lumor_window_ctl", R"({"op":""})", Reader::RequiredString, "op", "s:"},
    {"lumor_window_ctl", R"({"op":"front","extra":[1,2]})", Reader::RequiredString, "op", "s:front"},
    {"lumor_window_ctl", R"({})", Reader::RequiredString, "op", MISSING_OP},
    {"lumor_window_ctl", R"({"Op":"size","op ":"size"})", Reader::RequiredString, "op", MISSING_OP},
    {"lumor_window_ctl", R"({"op":5})", Reader::RequiredString, "op", OP_FRAME + "invalid type: an integer, expected a string"},
    {"lumor_window_ctl", R"({"op":-5})", Reader::RequiredString, "op", OP_FRAME + "invalid type: an integer, expected a string"},
    {"lumor_window_ctl", R"({"op":null})", Reader::RequiredString, "op", OP_FRAME + "invalid type: null, expected a string"},
    {"lumor_window_ctl", R"({"op":true})", Reader::RequiredString, "op", OP_FRAME + "invalid type: a boolean, expected a string"},
    {"lumor_window_ctl", R"({"op":0.5})", Reader::RequiredString, "op", OP_FRAME + "invalid type: a fraction, expected a string"},
    {"lumor_window_ctl", R"({"op":["size"]})", Reader::RequiredString, "op", OP_FRAME + "invalid type: an array, expected a string"},
    {"lumor_window_ctl", R"({"op":{"op":"size"}})", Reader::RequiredString, "op", OP_FRAME + "invalid type: an object, expected a string"},
    // A body that is not an object has no members.
    {"lumor_window_ctl", R"(["op","size"])", Reader::RequiredString, "op", MISSING_OP},
    {"lumor_window_ctl", R"("op")", Reader::RequiredString, "op", MISSING_OP},
    {"lumor_window_ctl", R"(7)", Reader::RequiredString, "op", MISSING_OP},
    {"lumor_window_ctl", R"(false)", Reader::RequiredString, "op", MISSING_OP},
    {"lumor_window_ctl", R"(null)", Reader::RequiredString, "op", MISSING_OP},
    {"lumor_open_app_window", R"([])", Reader::OptionalString, "label", "absent"},
    {"lumor_window_ctl", R"(null)", Reader::OptionalNumber, "width", "absent"},
    // Raw bytes: every keyed argument fails, required or optional.
    {"lumor_open_window", nullptr, Reader::RequiredString, "url",
     "E:invalid args `url` for command `lumor_open_window`: command lumor_open_window expected a value for key url "
     "but the IPC call used a bytes payload"},
    {"lumor_open_window", nullptr, Reader::OptionalNumber, "width",
     "E:invalid args `width` for command `lumor_open_window`: command lumor_open_window expected a value for key "
     "width but the IPC call used a bytes payload"},
    {"lumor_open_window", nullptr, Reader::OptionalString, "label",
     "E:invalid args `label` for command `lumor_open_window`: command lumor_open_window expected a value for key "
     "label but the IPC call used a bytes payload"},
    {"lumor_update_begin", nullptr, Reader::OptionalUnsigned, "total",
     "E:invalid args `total` for command `lumor_update_begin`: command lumor_update_begin expected a value for key "
     "total but the IPC call used a bytes payload"},
    // Optional string.
    {"lumor_open_window", R"({"label":"private-1"})", Reader::OptionalString, "label", "s:private-1"},
    {"lumor_open_window", R"({"label":null})", Reader::OptionalString, "label", "absent"},
    {"lumor_open_window", R"({})", Reader::OptionalString, "label", "absent"},
    {"lumor_open_window", R"({"label":3})", Reader::OptionalString, "label",
     "E:invalid args `label` for command `lumor_open_window`: invalid type: an integer, expected a string"},
    // Optional number: integers and fractions alike.
    {"lumor_window_ctl", R"({"op":"size","width":null})", Reader::OptionalNumber, "width", "absent"},
    {"lumor_window_ctl", R"({"op":"size"})", Reader::OptionalNumber, "width", "absent"},
    {"lumor_window_ctl", R"({"width":1000.5})", Reader::OptionalNumber, "width", "n:1000.5"},
    {"lumor_window_ctl", R"({"width":100})", Reader::OptionalNumber, "width", "n:100.0"},
    {"lumor_window_ctl", R"({"width":-5})", Reader::OptionalNumber, "width", "n:-5.0"},
    {"lumor_window_ctl", R"({"width":1e3})", Reader::OptionalNumber, "width", "n:1000.0"},
    {"lumor_window_ctl", R"({"width":"800"})", Reader::OptionalNumber, "width", WIDTH_FRAME + "invalid type: a string, expected a number"},
    {"lumor_window_ctl", R"({"width":false})", Reader::OptionalNumber, "width", WIDTH_FRAME + "invalid type: a boolean, expected a number"},
    // Optional unsigned integer.
    {"lumor_update_begin", R"({"total":0})", Reader::OptionalUnsigned, "total", "u:0"},
    {"lumor_update_begin", R"({"total":1048576})", Reader::OptionalUnsigned, "total", "u:1048576"},
    {"lumor_update_begin", R"({"total":18446744073709551615})", Reader::OptionalUnsigned, "total", "u:18446744073709551615"},
    {"lumor_update_begin", R"({"total":null})", Reader::OptionalUnsigned, "total", "absent"},
    {"lumor_update_begin", R"({"filename":"a.deb"})", Reader::OptionalUnsigned, "total", "absent"},
    {"lumor_update_begin", R"({"total":-1})", Reader::OptionalUnsigned, "total",
     TOTAL_FRAME + "invalid value: a negative integer, expected an unsigned integer"},
    {"lumor_update_begin", R"({"total":1.5})", Reader::OptionalUnsigned, "total", TOTAL_FRAME + "invalid type: a fraction, expected an unsigned integer"},
    {"lumor_update_begin", R"({"total":3.0})", Reader::OptionalUnsigned, "total", TOTAL_FRAME + "invalid type: a fraction, expected an unsigned integer"},
    {"lumor_update_begin", R"({"total":"3"})", Reader::OptionalUnsigned, "total", TOTAL_FRAME + "invalid type: a string, expected an unsigned integer"},
    {"lumor_update_begin", R"({"total":[3]})", Reader::OptionalUnsigned, "total", TOTAL_FRAME + "invalid type: an array, expected an unsigned integer"},
};

// Uses EXPECT so that one wrong answer does not hide the rest; the message names the command, body
// and key because the rows have no names of their own.
TEST(ArgumentReader, AnswersEveryCaseWithItsValueOrExactText) {
    for (const Case& c : CASES) {
        EXPECT_EQ(read(c), c.expected) << c.command << " body " << (c.body ? c.body : "<bytes>") << " key " << c.key;
    }
}

// Bodies made in code hold signed integers; they count like parsed ones.
TEST(ArgumentReader, TakesSignedNonNegativeIntegersAsUnsigned) {
    // Parsing stores a non-negative integer as unsigned, so table cases never reach the signed
    // kind with such a value. The explicit std::int64_t forces it. The nested braces become an
    // object because each element is a pair starting with a string.
    const Body body = Json{{"total", std::int64_t{42}}, {"neg", std::int64_t{-1}}};
    EXPECT_EQ(render(optional_unsigned("lumor_update_begin", body, "total")), "u:42");
    // Signed storage alone is no reason to refuse: 42 passes above, while -1 gets the same text as
    // a parsed negative number.
    EXPECT_EQ(render(optional_unsigned("lumor_update_begin", body, "neg")),
              "E:invalid args `neg` for command `lumor_update_begin`: invalid value: a negative integer, expected an "
              "unsigned integer");
}

// The texts name kinds, never values: a secret sent in the wrong kind stays out of the answer.
TEST(ArgumentReader, MismatchTextNeverCarriesTheValue) {
    // Both values are of the wrong kind for a string, one an array and the other an object with
    // the text nested inside. Neither the commands nor the keys contain "secret", so a match below
    // could only come from the values.
    const Body body = Json::parse(R"({"access":["secret-token-value"],"ticket":{"t":"secret-ticket"}})");
    const auto access = required_string("lumor_signin_mint", body, "access");
    const auto ticket = required_string("lumor_signin_share", body, "ticket");
    // These stop the test if a read unexpectedly succeeds, since error() is meaningful only on a
    // failed result.
    ASSERT_FALSE(access);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(access.error().find("secret"), std::string::npos);
    EXPECT_EQ(ticket.error().find("secret"), std::string::npos);
}

// The overloads taking an Invoke must give the same answers as those taking command and body
// separately. The body is replaced midway to show that the current one is read.
TEST(ArgumentReader, CallOverloadsReadTheCallsOwnNameAndBody) {
    Invoke call;
    call.command = "lumor_window_ctl";
    call.body = Json::parse(R"({"op":"close","width":1,"height":2})");
    EXPECT_EQ(render(required_string(call, "op")), "s:close");
    // The integer 2 comes back as a double here too, hence "n:2.0".
    EXPECT_EQ(render(optional_number(call, "height")), "n:2.0");
    // An empty byte vector is still a bytes payload: the kind of the body decides, not its size,
    // so the answer is the bytes text and not the missing-key one.
    call.body = std::vector<std::uint8_t>{};
    EXPECT_EQ(render(required_string(call, "op")),
              "E:invalid args `op` for command `lumor_window_ctl`: command lumor_window_ctl expected a value for key op "
              "but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace lumor::shell
