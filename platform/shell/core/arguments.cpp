/*
 * Looks up one key in a call's body, checks the kind of its value and returns either a typed copy
 * or the finished error text. Each reader goes through member() first, which separates three
 * outcomes: a raw-bytes body (error), no such key (nullptr) and a value that is there, possibly
 * JSON null. The required readers turn nullptr into the missing-key text, while the optional ones
 * turn it into an empty result. Nothing is kept between calls.
 */
#include "platform/shell/core/arguments.hpp"

namespace lumor::shell {

namespace {

// Wraps every reason in the same outer text. For command "open" and key "path" a missing key
// reads: invalid args `path` for command `open`: command open missing required key path.
std::string frame(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

std::string missing_key(std::string_view command, std::string_view key) {
    std::string reason = "command ";
    reason.append(command).append(" missing required key ").append(key);
    return frame(command, key, reason);
}

std::string bytes_payload(std::string_view command, std::string_view key) {
    std::string reason = "command ";
    reason.append(command)
        .append(" expected a value for key ")
        .append(key)
        .append(" but the IPC call used a bytes payload");
    return frame(command, key, reason);
}

const char* kind_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        // Signed and unsigned storage is a detail of the library, so both get one name in the
        // text.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a fraction";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::binary: return "binary data";
        // Leaves the switch for the "nothing" below it.
        case Json::value_t::discarded: break;
    }
    return "nothing";
}

// The member under `key`: nullptr when the body has none (or is not an object); an error when
// the body is raw bytes.
Argument<const Json*> member(std::string_view command, const Body& body, std::string_view key) {
    if (body.index() == 1) return unexpected(bytes_payload(command, key));
    const Json& object = std::get<0>(body);
    // The nullptr is a successful result, not an error: the caller decides whether absence is
    // allowed.
    if (!object.is_object()) return static_cast<const Json*>(nullptr);
    const auto it = object.find(key);
    if (it == object.end()) return static_cast<const Json*>(nullptr);
    // Points into `body` without copying, so it is valid only while the body lives unchanged. A
    // key holding null gives a pointer to that null, not nullptr.
    return &*it;
}

}  // namespace

std::string type_mismatch_text(const Json& found, std::string_view expected) {
    std::string text = "invalid type: ";
    text.append(kind_name(found)).append(", expected ").append(expected);
    return text;
}

Argument<std::string> required_string(std::string_view command, const Body& body, std::string_view key) {
    auto m = member(command, body, key);
    if (!m) return unexpected(std::move(m.error()));
    const Json* value = *m;
    if (value == nullptr) return unexpected(missing_key(command, key));
    // An explicit null ends here as "invalid type: null, expected a string"; only an absent key is
    // reported as missing.
    if (!value->is_string()) return unexpected(frame(command, key, type_mismatch_text(*value, "a string")));
    return value->get<std::string>();
}

Argument<std::optional<std::string>> optional_string(std::string_view command, const Body& body, std::string_view key) {
    auto m = member(command, body, key);
    if (!m) return unexpected(std::move(m.error()));
    const Json* value = *m;
    // Absent and null mean the same to the optional readers; any other wrong kind is still an
    // error.
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return unexpected(frame(command, key, type_mismatch_text(*value, "a string")));
    return std::optional<std::string>(value->get<std::string>());
}

Argument<std::optional<double>> optional_number(std::string_view command, const Body& body, std::string_view key) {
    auto m = member(command, body, key);
    if (!m) return unexpected(std::move(m.error()));
    const Json* value = *m;
    if (value == nullptr || value->is_null()) return std::optional<double>();
    if (!value->is_number()) return unexpected(frame(command, key, type_mismatch_text(*value, "a number")));
    // Integers are converted too, and above 2^53 a double can no longer hold each one exactly.
    return std::optional<double>(value->get<double>());
}

Argument<std::optional<std::uint64_t>> optional_unsigned(std::string_view command, const Body& body,
                                                         std::string_view key) {
    auto m = member(command, body, key);
    if (!m) return unexpected(std::move(m.error()));
    const Json* value = *m;
    if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
    // Goes by how the number is stored, not by its value: 3.0 is a fraction and is refused, 3 is
    // accepted.
    if (!value->is_number_integer()) {
        return unexpected(frame(command, key, type_mismatch_text(*value, "an unsigned integer")));
    }
    // The right kind but out of range: told apart from a wrong kind.
    if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) {
        return unexpected(frame(command, key, "invalid value: a negative integer, expected an unsigned integer"));
    }
    // Reached by unsigned values and by signed ones of zero or more, so the conversion cannot
    // wrap.
    return std::optional<std::uint64_t>(value->get<std::uint64_t>());
}

Argument<std::uint64_t> required_unsigned(std::string_view command, const Body& body, std::string_view key) {
    auto m = member(command, body, key);
    if (!m) return unexpected(std::move(m.error()));
    // Absence must be settled here, because optional_unsigned gives the same empty result for an
    // absent key and for null.
    if (*m == nullptr) return unexpected(missing_key(command, key));
    auto value = optional_unsigned(command, body, key);
    if (!value) return unexpected(std::move(value.error()));
    // Only a null value gets this far without a number, so it is reported as a wrong type.
    if (!*value) return unexpected(frame(command, key, type_mismatch_text(**m, "an unsigned integer")));
    return **value;
}

Argument<std::vector<std::string>> required_string_list(std::string_view command, const Body& body,
                                                        std::string_view key) {
    auto m = member(command, body, key);
    if (!m) return unexpected(std::move(m.error()));
    const Json* value = *m;
    if (value == nullptr) return unexpected(missing_key(command, key));
    if (!value->is_array()) return unexpected(frame(command, key, type_mismatch_text(*value, "a list of strings")));
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const Json& item : *value) {
        // The first item of another kind fails the whole list. The text names the list's key, not
        // the item's position.
        if (!item.is_string()) return unexpected(frame(command, key, type_mismatch_text(item, "a string")));
        list.push_back(item.get<std::string>());
    }
    return list;
}

Argument<Json> optional_value(std::string_view command, const Body& body, std::string_view key) {
    auto m = member(command, body, key);
    if (!m) return unexpected(std::move(m.error()));
    // The caller cannot tell an absent key from one that holds null.
    if (*m == nullptr) return Json();
    return **m;
}

}  // namespace lumor::shell
