#include "shared-signin/src/persian_locale.hpp"

#include <cstddef>

#include "platform/base/white_space.hpp"

namespace lumor::signin {

bool is_persian_locale(std::string_view locale) {
  locale = base::trim_white_space(locale);
  if (locale.empty()) return false;

  const std::size_t end = locale.find_first_of("-.@_");
  std::string_view language = locale.substr(0, end);
  if (language.size() > 3) return false;

  char lowered[3] = {};
  for (std::size_t i = 0; i < language.size(); ++i) {
    const char c = language[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view code(lowered, language.size());
  return code == "fa" || code == "fas" || code == "per" || code == "pes" || code == "prs";
}

}  // namespace lumor::signin
