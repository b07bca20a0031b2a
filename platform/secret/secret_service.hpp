// A client of the desktop's Secret Service (libsecret). Items are found by their attributes alone,
// whatever schema name the application that wrote them used. Every call is blocking, keeps no
// state, may be made from any thread, and ends within its time-out: an unlock prompt that nobody
// answers is dismissed and reported as a failure.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace lumor::secret {

using Attributes = std::map<std::string, std::string>;

// How long one call may take, unlock prompt included.
inline constexpr std::chrono::milliseconds CALL_TIMEOUT{10'000};

// The secret of the item that has all these attributes, byte for byte (a NUL or bytes that are
// not UTF-8 included: judging them is the reader's matter); none when no item has them. A locked
// item (not unlocked when asked) is a failure.
Expected<std::optional<std::string>> lookup_secret(const Attributes& attributes,
                                                 std::chrono::milliseconds timeout = CALL_TIMEOUT);

// Replaces the secret of the items that have these attributes, or creates one in the default
// collection, holding `text` as "text/plain".
Expected<void> store_text(const Attributes& attributes, const std::string& label, std::string_view text,
                          std::chrono::milliseconds timeout = CALL_TIMEOUT);

// Deletes the items that have these attributes; success also when there is none.
Expected<void> remove(const Attributes& attributes, std::chrono::milliseconds timeout = CALL_TIMEOUT);

// Whether these attributes can be sent to the Secret Service (UTF-8 text without NUL); the
// reason when not.
Expected<void> check_attributes(const Attributes& attributes);

}  // namespace lumor::secret
