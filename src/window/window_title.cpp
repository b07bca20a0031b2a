/*
 * Picks one of two fixed titles. The first non-blank variable of three settles whether there is a
 * locale, and LANGUAGE may then replace it for the Persian test.
 */
#include "src/window/window_title.hpp"

#include <optional>
#include <string_view>

#include "platform/base/white_space.hpp"
#include "shared-signin/src/persian_locale.hpp"
#include "src/window/environment.hpp"

namespace lumor::window {
namespace {

// Unset, empty and blank values all give nullopt, so the caller moves on to the next variable.
std::optional<std::string> present_trimmed(const char* name) {
    auto value = env_text(name);
    if (!value) return std::nullopt;
    std::string_view trimmed = base::trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

bool is_c_locale(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

std::string window_title() {
    std::optional<std::string> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if ((locale = present_trimmed(name))) break;
    }
    // Returns before LANGUAGE is read: LANG=C with LANGUAGE=fa still gives DEFAULT_TITLE.
    if (!locale || is_c_locale(*locale)) return DEFAULT_TITLE;

    std::string tested = *locale;
    if (auto language = present_trimmed("LANGUAGE")) {
        std::string_view rest = *language;
        for (;;) {
            const std::size_t colon = rest.find(':');
            // Only the first non-blank entry counts: " :fa:en" tests "fa". Without a colon, substr
            // takes the whole rest.
            std::string_view entry = base::trim_white_space(rest.substr(0, colon));
            if (!entry.empty()) {
                tested = std::string(entry);
                break;
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return signin::is_persian_locale(tested) ? PERSIAN_TITLE : DEFAULT_TITLE;
}

}  // namespace lumor::window
