// The one reader of a command's keyed arguments. Every failure is the call's whole answer text:
//   invalid args `{key}` for command `{command}`: {reason}
// A JSON body that is not an object has no members; a raw-bytes body has no keyed arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"
#include "platform/shell/shell.hpp"

namespace lumor::shell {

using Body = decltype(Invoke::body);

template <class T>
using Argument = Expected<T, std::string>;

Argument<std::string> required_string(std::string_view command, const Body& body, std::string_view key);
Argument<std::optional<std::string>> optional_string(std::string_view command, const Body& body, std::string_view key);
// Any JSON number, integer or fraction.
Argument<std::optional<double>> optional_number(std::string_view command, const Body& body, std::string_view key);
// Only non-negative JSON integers.
Argument<std::optional<std::uint64_t>> optional_unsigned(std::string_view command, const Body& body,
                                                         std::string_view key);

Argument<std::uint64_t> required_unsigned(std::string_view command, const Body& body, std::string_view key);
// A JSON array of strings.
Argument<std::vector<std::string>> required_string_list(std::string_view command, const Body& body,
                                                        std::string_view key);
// Any JSON value; null when absent.
Argument<Json> optional_value(std::string_view command, const Body& body, std::string_view key);

inline Argument<std::string> required_string(const Invoke& call, std::string_view key) {
    return required_string(call.command, call.body, key);
}
inline Argument<std::optional<std::string>> optional_string(const Invoke& call, std::string_view key) {
    return optional_string(call.command, call.body, key);
}
inline Argument<std::optional<double>> optional_number(const Invoke& call, std::string_view key) {
    return optional_number(call.command, call.body, key);
}
inline Argument<std::optional<std::uint64_t>> optional_unsigned(const Invoke& call, std::string_view key) {
    return optional_unsigned(call.command, call.body, key);
}
inline Argument<std::uint64_t> required_unsigned(const Invoke& call, std::string_view key) {
    return required_unsigned(call.command, call.body, key);
}
inline Argument<std::vector<std::string>> required_string_list(const Invoke& call, std::string_view key) {
    return required_string_list(call.command, call.body, key);
}
inline Argument<Json> optional_value(const Invoke& call, std::string_view key) {
    return optional_value(call.command, call.body, key);
}

// Our short, stable description of a JSON value of the wrong kind: "invalid type: {found},
// expected {expected}", e.g. "invalid type: an integer, expected a string". It names kinds only,
// never the value, so no argument's content reaches the text. (A negative integer where an
// unsigned one is expected is "invalid value: a negative integer, expected an unsigned integer".)
std::string type_mismatch_text(const Json& found, std::string_view expected);

}  // namespace lumor::shell
