/*
 * Picks the window title from the locale environment variables. The first non-blank value of
 * LC_ALL, LC_MESSAGES and LANG gives the message locale; with none, or with a C locale, the
 * default title is used at once. Otherwise the first non-empty entry of LANGUAGE, if there is one,
 * replaces that locale in the test for Persian. Values are trimmed before they are judged, so a
 * variable holding only white space counts as unset.
 */
#include "src/main/window_title.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "shared-signin/src/persian_locale.hpp"
#include "src/main/startup.hpp"

namespace lumor::app {
namespace {

// Removes leading and trailing White_Space characters; `text` is valid UTF-8.
std::string_view trim(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t begin = 0, end = static_cast<std::int32_t>(text.size());
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        // A negative c marks ill-formed UTF-8 and ends the trimming there. begin moves on only
        // after the character has proved to be white space.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        // The first loop's begin is the lower bound, so text that is all white space ends as an
        // empty view.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<std::string> present_trimmed(const char* name) {
    auto value = env_text(name);
    if (!value) return std::nullopt;
    std::string_view trimmed = trim(*value);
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
    // Decided before LANGUAGE is read: with LANG=C.UTF-8 a LANGUAGE list has no effect.
    if (!locale || is_c_locale(*locale)) return DEFAULT_TITLE;

    std::string tested = *locale;
    if (auto language = present_trimmed("LANGUAGE")) {
        std::string_view rest = *language;
        for (;;) {
            const std::size_t colon = rest.find(':');
            // Without a colon the count is npos and the entry is the whole rest. For ":en:fa" the
            // first entry is empty and skipped, then "en" is tested and "fa" is not reached. A
            // list of colons alone leaves the locale itself as the tested value.
            std::string_view entry = trim(rest.substr(0, colon));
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

}  // namespace lumor::app
