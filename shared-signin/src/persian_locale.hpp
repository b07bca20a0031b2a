#pragma once

#include <string_view>

namespace lumor::signin {

// Whether a locale text (a LANG value or one LANGUAGE entry) names Persian.
bool is_persian_locale(std::string_view locale);

}  // namespace lumor::signin
