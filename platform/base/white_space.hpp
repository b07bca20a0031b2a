// The Unicode White_Space characters in UTF-8 text.
#pragma once

#include <string_view>

namespace lumor::base {

// The text without its leading and trailing White_Space characters; bytes that are not white
// space (ill-formed UTF-8 included) are kept as they are.
std::string_view trim_white_space(std::string_view text);

// True when the text is empty or holds White_Space characters only (ill-formed UTF-8 is not blank).
bool is_blank(std::string_view text);

// Whether a code point has the White_Space property.
bool is_white_space(char32_t code_point);

}  // namespace lumor::base
