// Trimming of the Unicode White_Space characters from UTF-8 text.
#pragma once

#include <string_view>

namespace lumor::signin {

// The text without its leading and trailing Unicode white space; bytes that are not white
// space (invalid UTF-8 included) are kept as they are.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace lumor::signin
