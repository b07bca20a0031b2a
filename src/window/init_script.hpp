// The init script of every shell window: page globals, then the page scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumor::window {

// The text between (and including) two double quotes, escaped for a script string literal.
std::string script_string_literal(std::string_view text);

// "window.__LM_PANEL_URL=...;\n", for the main window "window.__LM_BOOT_LANG=...;\n", then PAGE_SCRIPTS.
std::string compose_init_script(std::string_view panel_address, const std::optional<std::string>& boot_language);

// Two bytes from LC_ALL, LC_MESSAGES, LANG, or empty.
std::string boot_language();

}  // namespace lumor::window
