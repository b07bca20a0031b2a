// The window title by locale and the Persian-locale test.
#include "src/window/window_title.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared-signin/src/persian_locale.hpp"
#include "tests/unit/scoped_env.hpp"

namespace {

using lumor::window::DEFAULT_TITLE;
using lumor::window::PERSIAN_TITLE;

// After trimming, the part before "_", "-", "." or "@" must equal fa, fas, per, pes or prs,
// whatever its ASCII case. So "PES_IR" passes, "farsi" fails because a matching prefix is not
// enough, and "_fa" fails because its language part is empty. A colon does not end the language,
// so "fa:en" fails here.
TEST(PersianLocale, LanguagePart) {
    struct Case {
        std::string text;
        bool persian;
    };
    // Some literals are split in two because a hex escape swallows each hex digit after it:
    // "\x80fa" would be read as one escape too large for a char.
    const std::vector<Case> cases = {
        {"fa", true}, {"FA", true}, {"fa_IR", true}, {"fa_IR.UTF-8", true}, {"fa-IR", true},
        {"fa.UTF-8", true}, {"fa@latin", true}, {"fas", true}, {"per", true}, {"pes", true},
        {"prs", true}, {"PES_IR", true}, {"Fa_ir", true},
        {" \tfa_IR\n ", true},
        {"\xE3\x80\x80" "fa_IR\xC2\xA0", true},   // ideographic space and no-break space are White_Space
        {"far", false}, {"f", false}, {"farsi", false}, {"en_US.UTF-8", false}, {"C", false},
        {"POSIX", false}, {"_fa", false}, {"-fa", false}, {"", false}, {" \t ", false},
        {"fa:en", false},
        {"f a", false},
        {"\xE2\x80\x8B" "fa", false},             // zero-width space is not White_Space
        {"\xEF\xBD\x86\xEF\xBD\x81", false},      // full-width letters are not ASCII
    };
    for (const auto& c : cases) {
        // PrintToString quotes the text and escapes control characters, so a failing row made of
        // blanks can still be told apart.
        EXPECT_EQ(lumor::signin::is_persian_locale(c.text), c.persian) << testing::PrintToString(c.text);
    }
}

// The rows fix the order LC_ALL, LC_MESSAGES, LANG, where a blank or invalid value passes the
// choice on. LANGUAGE can override only a locale found that way which is not C, C.UTF-8 or POSIX.
// For example, LANG "en_US.UTF-8" with LANGUAGE ":  : fa :en" skips two blank entries and takes
// "fa", giving the Persian title.
TEST(WindowTitle, ByLocale) {
    using V = std::optional<std::string>;
    struct Case {
        const char* name;
        // An empty optional means the variable is absent, which is a different case from one set
        // to an empty string.
        V lc_all, lc_messages, lang, language;
        const char* expected;
    };
    const V unset = std::nullopt;
    const std::vector<Case> cases = {
        {"Persian LANG alone", unset, unset, "fa_IR.UTF-8", unset, PERSIAN_TITLE},
        {"English LANG alone", unset, unset, "en_US.UTF-8", unset, DEFAULT_TITLE},
        {"LANGUAGE first entry Persian", unset, unset, "en_US.UTF-8", "fa:en", PERSIAN_TITLE},
        {"LANGUAGE first entry English", unset, unset, "fa_IR.UTF-8", "en:fa", DEFAULT_TITLE},
        {"C keeps LANGUAGE out", "C", unset, unset, "fa", DEFAULT_TITLE},
        {"C.UTF-8 keeps LANGUAGE out", "C.UTF-8", unset, unset, "fa", DEFAULT_TITLE},
        {"POSIX keeps LANGUAGE out", "POSIX", unset, unset, "fa", DEFAULT_TITLE},
        {"C with surrounding blanks is still C", " C ", unset, unset, "fa", DEFAULT_TITLE},
        {"POSIX.UTF-8 is not the POSIX locale", "POSIX.UTF-8", unset, unset, "fa", PERSIAN_TITLE},
        {"only LANGUAGE", unset, unset, unset, "fa", DEFAULT_TITLE},
        {"blank LC_ALL is skipped", "  \t", "fa_IR", unset, unset, PERSIAN_TITLE},
        {"empty LC_ALL is skipped", "", "fa_IR", unset, unset, PERSIAN_TITLE},
        {"LC_ALL wins over LANG", "en_US.UTF-8", unset, "fa_IR.UTF-8", unset, DEFAULT_TITLE},
        {"LC_MESSAGES before LANG", unset, "fa_IR", "en_US", unset, PERSIAN_TITLE},
        {"LANGUAGE of colons and blanks", unset, unset, "fa_IR.UTF-8", " : :: ", PERSIAN_TITLE},
        {"first non-blank LANGUAGE entry decides", unset, unset, "en_US.UTF-8", ":  : fa :en", PERSIAN_TITLE},
        {"later Persian LANGUAGE entry does not count", unset, unset, "en_US.UTF-8", "en:fa", DEFAULT_TITLE},
        {"invalid UTF-8 locale counts as absent", "\xFF" "en", unset, "fa_IR", unset, PERSIAN_TITLE},
        {"invalid UTF-8 LANGUAGE counts as absent", unset, unset, "fa_IR", "en\xFF", PERSIAN_TITLE},
        {"nothing set", unset, unset, unset, unset, DEFAULT_TITLE},
        {"Persian locale, trimmed", unset, unset, "  fa_IR  ", unset, PERSIAN_TITLE},
    };
    for (const auto& c : cases) {
        // Each row passes all four variables, since a locale inherited from the shell would
        // otherwise take part in the result. The object lives for one loop pass, so window_title()
        // has to be called inside it.
        lumor::test::ScopedEnv env(
            {{"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}, {"LANGUAGE", c.language}});
        EXPECT_EQ(lumor::window::window_title(), c.expected) << c.name;
    }
}

// ByLocale compares against these same constants and cannot notice a change to their text, so the
// literal values are repeated here.
TEST(WindowTitle, TheTwoTitles) {
    EXPECT_STREQ(PERSIAN_TITLE, "\xDA\xA9\xD9\x88\xD8\xB1\xD9\x88\xD8\xA7\xD9\x86\xD8\xAA\xD8\xA7");
    EXPECT_STREQ(DEFAULT_TITLE, "Corvanta");
}

}  // namespace
