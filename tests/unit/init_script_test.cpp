// The init script: string literals, the composed text and the boot language.
#include "src/window/init_script.hpp"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "src/window/page_scripts.hpp"
#include "tests/unit/scoped_env.hpp"

namespace {

using lumor::window::boot_language;
using lumor::window::compose_init_script;
using lumor::window::PAGE_SCRIPTS;
using lumor::window::script_string_literal;

TEST(ScriptStringLiteral, Escapes) {
    struct Case {
        std::string text, literal;
    };
    // Texts with a NUL are built with an explicit length. Where a digit follows, the literal is
    // split ("\0" "1"), because C++ itself would otherwise read \01 as one octal escape and the
    // NUL would be lost.
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2",
         R"("https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"it's", R"("it's")"},
        {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        // "\0" before a digit would be read as an octal escape, so the long form is used there.
        {std::string("\0" "1", 2), R"("\u{0}1")"},
        {std::string("\0", 1), R"("\0")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\xC2\x85", R"("\u{85}")"},                         // NEL, a C1 control
        {"e\xCC\x81", R"("e\u{301}")"},                      // combining acute accent
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},   // line and paragraph separators
        {"\xE2\x80\x8B\xE2\x80\x8C", R"("\u{200b}\u{200c}")"},   // zero-width space and non-joiner
        {"\xC2\xA0", R"("\u{a0}")"},                         // no-break space
        {"\xEF\xBF\xBF", R"("\u{ffff}")"},                   // a noncharacter
        {"\xEE\x80\x80", R"("\u{e000}")"},                   // private use
        {"\xDA\xA9\xD9\x88\xD8\xB1\xD9\x88\xD8\xA7\xD9\x86\xD8\xAA\xD8\xA7",
         "\"\xDA\xA9\xD9\x88\xD8\xB1\xD9\x88\xD8\xA7\xD9\x86\xD8\xAA\xD8\xA7\""},   // Persian letters as they are
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},        // U+1F600 as it is
        {"</script>", R"("</script>")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(script_string_literal(c.text), c.literal) << testing::PrintToString(c.text);
    }
}

// The macro writes one to four bytes without checking the code point and moves length on, so four
// bytes of buffer suffice up to U+10FFFF. The caller must leave out surrogates. U+00E9 gives the
// two bytes C3 A9.
std::string utf8(UChar32 c) {
    std::uint8_t buffer[4];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// The loop variable is unsigned so that b >> 4 stays within 0 to 15; a signed 0xC3 would give a
// negative index. The digits are lower case to match what node prints: 0xC3 becomes "c3".
std::string hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

// The literals read back, in strict mode, as exactly the text they were made from.
TEST(ScriptStringLiteral, ReadsBackInAScriptEngine) {
    // Under the unit tests' own main a skip ends the program with status 1, so in that program
    // node is needed for the run to pass.
    if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
    // The raw string holds text that looks like escapes and must come back as ordinary characters.
    // The five-byte one is NUL, "7", NUL, "0", NUL, which puts a NUL before a digit and another at
    // the very end.
    std::vector<std::string> texts = {
        "", "plain", R"(quote " backslash \ \u{41} \x41 \0)", std::string("\0" "7\0" "0\0", 5), "a\nb\r\tc",
        "e\xCC\x81\xE2\x83\x9D", "\xEF\xBB\xBF", "\xE2\x80\xA8\xE2\x80\xA9", "</script><!--", "${x}`",
        "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
    };
    // Every code point below U+0800, and a stride through the rest (surrogates left out).
    std::string sweep;
    for (UChar32 c = 0; c < 0x800; ++c) sweep += utf8(c);
    // The step is odd, so the low byte of the code point changes from one step to the next instead
    // of repeating the same column of each block.
    for (UChar32 c = 0x800; c <= 0x10FFFF; c += 97) {
        if (c < 0xD800 || c > 0xDFFF) sweep += utf8(c);
    }
    texts.push_back(sweep);

    char dir_template[] = "/tmp/lumor-literal-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the template is a writable array and not a
    // pointer to a literal.
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::filesystem::path dir = dir_template;
    const std::filesystem::path script = dir / "read_back.js";
    {
        // The enclosing block closes the stream, and so writes out its buffer, before node opens
        // the script.
        std::ofstream out(script, std::ios::binary);
        // In strict mode an octal escape such as "\01" is a syntax error, so a single wrong escape
        // makes node fail the whole script instead of quietly reading another character.
        out << "\"use strict\";\nconst seen = [];\n";
        for (const auto& text : texts) {
            // Each text is sent back as hex, so line feeds and control characters inside it cannot
            // upset the split into lines below.
            out << "seen.push(Buffer.from(" << script_string_literal(text) << ", \"utf8\").toString(\"hex\"));\n";
        }
        out << "process.stdout.write(seen.join(\"\\n\") + \"\\n\");\n";
    }
    // Error output joins the pipe so that a syntax error from node shows up in the message of the
    // status check.
    const std::string command = "node " + script.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before pclose, since closing early could cut node off while
    // it is still writing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    // Removed before the status is asserted, because a failed ASSERT leaves the test at once and
    // would leave the directory behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0) << output.substr(0, 2000);

    std::vector<std::string> lines;
    // Every line ends in a line feed, the last one too, so none is lost. An empty text comes back
    // as an empty line, which is kept so that line i still belongs to text i.
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(output.substr(start, end - start));
    }
    // Must hold before the loop below, which indexes lines by the positions in texts.
    ASSERT_EQ(lines.size(), texts.size()) << output.substr(0, 2000);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(lines[i], hex(texts[i])) << "text " << i;
    }
}

TEST(ComposeInitScript, ExactText) {
    // Copied into a std::string so that it can be joined to the expected text with +.
    const std::string pages(PAGE_SCRIPTS);
    struct Case {
        const char* name;
        std::string panel;
        std::optional<std::string> lang;
        std::string expected;
    };
    // A missing language and an empty one differ: std::nullopt leaves the __LM_BOOT_LANG line out,
    // while "" still writes it with an empty literal. The page scripts come last, after the
    // variables are set.
    const std::vector<Case> cases = {
        {"main window",
         "https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2",
         "fa",
         "window.__LM_PANEL_URL=\"https://app.lumor.example/app/corvanta?standalone=1&sv=1.0.0.2\";\n"
         "window.__LM_BOOT_LANG=\"fa\";\n" + pages},
        {"main window without a usable locale", "https://h/x", "",
         "window.__LM_PANEL_URL=\"https://h/x\";\nwindow.__LM_BOOT_LANG=\"\";\n" + pages},
        {"panel window", "https://h/x", std::nullopt, "window.__LM_PANEL_URL=\"https://h/x\";\n" + pages},
        {"quotes in the address stay inside the literal", "https://h/\";alert(1);//", std::nullopt,
         "window.__LM_PANEL_URL=\"https://h/\\\";alert(1);//\";\n" + pages},
        {"line breaks in the address stay inside the literal", "https://h/a\nb\xE2\x80\xA8", "en",
         "window.__LM_PANEL_URL=\"https://h/a\\nb\\u{2028}\";\nwindow.__LM_BOOT_LANG=\"en\";\n" + pages},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compose_init_script(c.panel, c.lang), c.expected) << c.name;
    }
}

TEST(PageScripts, BridgeThenGuardWithoutTrailingLineFeed) {
    // Asserted first, because back() on an empty view is undefined.
    ASSERT_FALSE(PAGE_SCRIPTS.empty());
    EXPECT_NE(PAGE_SCRIPTS.back(), '\n');
    EXPECT_NE(PAGE_SCRIPTS.find("\n\n"), std::string_view::npos);
}

// The variables are tried in the order LC_ALL, LC_MESSAGES, LANG. Each value is cut at the first
// separator and lower-cased, and counts only if two letters remain; otherwise the next variable is
// tried. "C.UTF-8" leaves "c" and is passed over, so "en_US.UTF-8" in LANG gives "en". The length
// is judged after lower-casing: two KELVIN SIGNs are six bytes before it and two after.
TEST(BootLanguage, FromLocaleVariables) {
    using V = std::optional<std::string>;
    struct Case {
        const char* name;
        V lc_all, lc_messages, lang, language;
        std::string expected;
    };
    const V unset = std::nullopt;
    const std::vector<Case> cases = {
        {"LANG alone", unset, unset, "fa_IR.UTF-8", unset, "fa"},
        {"LC_ALL of one letter is passed over", "C.UTF-8", unset, "en_US.UTF-8", unset, "en"},
        {"three letters are passed over, nothing else", "eng", unset, unset, unset, ""},
        {"three letters are passed over, a later variable decides", "eng", unset, "de_DE", unset, "de"},
        {"LC_MESSAGES before LANG", unset, "fr_FR", "de_DE", unset, "fr"},
        {"LC_ALL first", "pt_BR", "fr_FR", "de_DE", unset, "pt"},
        {"lower-cased", unset, unset, "EN_GB", unset, "en"},
        {"cut at @", unset, unset, "de@euro", unset, "de"},
        {"cut at -", unset, unset, "pt-BR", unset, "pt"},
        {"cut at .", unset, unset, "es.UTF-8", unset, "es"},
        {"the whole value without a separator", unset, unset, "it", unset, "it"},
        {"not trimmed", unset, unset, " fa_IR", unset, ""},
        {"empty value is passed over", "", unset, "en_US", unset, "en"},
        {"invalid UTF-8 is passed over", "\xFF\xFE", unset, "fa", unset, "fa"},
        {"LANGUAGE is not read", unset, unset, unset, "fa", ""},
        {"nothing set", unset, unset, unset, unset, ""},
        // Full lower-casing: two KELVIN SIGNs (3 bytes each) become "kk".
        {"full Unicode lower-casing", unset, unset, "\xE2\x84\xAA\xE2\x84\xAA_X", unset, "kk"},
    };
    for (const auto& c : cases) {
        // Each row states all four variables, so none is left to the environment the tests run in.
        // The object has to outlive the call to boot_language() below.
        lumor::test::ScopedEnv env(
            {{"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}, {"LANGUAGE", c.language}});
        EXPECT_EQ(boot_language(), c.expected) << c.name;
    }
}

}  // namespace
