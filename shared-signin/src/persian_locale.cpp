#include "shared-signin/src/persian_locale.hpp"

#include <array>
#include <cstdint>

namespace lumor::signin {
namespace {

// Unicode White_Space code points, as their UTF-8 encodings.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t",           "\n",           "\v",           "\f",           "\r",
    " ",            "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

std::size_t leading_space(std::string_view text) {
  for (const auto ws : WHITE_SPACE) {
    if (text.starts_with(ws)) return ws.size();
  }
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  for (const auto ws : WHITE_SPACE) {
    if (text.ends_with(ws)) return ws.size();
  }
  return 0;
}

}  // namespace

bool is_persian_locale(std::string_view locale) {
  while (const std::size_t n = leading_space(locale)) locale.remove_prefix(n);
  while (const std::size_t n = trailing_space(locale)) locale.remove_suffix(n);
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
