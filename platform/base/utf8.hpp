// UTF-8 as the Unicode Standard defines it: no overlong forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumor::base {

// One step of reading: the code point at the front of `text` and how many bytes it took. An
// ill-formed start gives `code_point` -1 and the length of its maximal subpart (at least 1), the
// unit that one U+FFFD replaces.
struct Utf8Step {
    char32_t code_point;
    std::size_t length;
    bool valid() const { return code_point != static_cast<char32_t>(-1); }
};
Utf8Step read_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

// `bytes` with each maximal ill-formed subpart replaced by one U+FFFD.
std::string repair_utf8(std::string_view bytes);

// Writes `code_point` (at most U+10FFFF) as UTF-8 at the end of `out`. A surrogate is written as
// the three bytes of its number: callers that read text turn lone ones into U+FFFD first.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace lumor::base
