#include "src/window/init_script.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "platform/base/utf8.hpp"
#include "src/window/page_scripts.hpp"
#include "src/window/environment.hpp"

namespace lumor::window {
namespace {

// Controls, format characters, surrogates, private use, unassigned code points and every
// separator but the plain space cannot be seen in a script text, so they are written escaped.
bool is_non_printable(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        case U_SPACE_SEPARATOR:
            return c != U' ';
        default:
            return false;
    }
}

void append_code_point(std::string& out, UChar32 c) {
    // `c` is a scalar value: broken input was already replaced by U+FFFD.
    char buffer[4];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buffer), length, c);
    out.append(buffer, static_cast<std::size_t>(length));
}

void append_escaped(std::string& out, UChar32 c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out += buffer;
}

}  // namespace

std::string script_string_literal(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const base::Utf8Step step = base::read_utf8(text.substr(i));
        i += step.length;
        // A broken sequence is written as the replacement character.
        const UChar32 c = step.valid() ? static_cast<UChar32>(step.code_point) : 0xFFFD;
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case 0:
                // "\0" before a digit would read as a legacy octal escape of another character.
                if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    append_escaped(out, 0);
                } else {
                    out += "\\0";
                }
                continue;
            default:
                break;
        }
        if (is_non_printable(c) || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) {
            append_escaped(out, c);
        } else {
            append_code_point(out, c);
        }
    }
    out += '"';
    return out;
}

std::string compose_init_script(std::string_view panel_address, const std::optional<std::string>& boot_language) {
    std::string script = "window.__LM_PANEL_URL=" + script_string_literal(panel_address) + ";\n";
    if (boot_language) script += "window.__LM_BOOT_LANG=" + script_string_literal(*boot_language) + ";\n";
    script += PAGE_SCRIPTS;
    return script;
}

std::string boot_language() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env_text(name);
        if (!value) continue;
        const std::string_view language_part = std::string_view(*value).substr(0, value->find_first_of("_.-@"));
        std::string lowered;
        icu::UnicodeString::fromUTF8(icu::StringPiece(language_part.data(), static_cast<std::int32_t>(language_part.size())))
            .toLower(icu::Locale::getRoot())
            .toUTF8String(lowered);
        if (lowered.size() == 2) return lowered;
    }
    return {};
}

}  // namespace lumor::window
