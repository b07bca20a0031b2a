// Program start-up: the entry and the steps it runs before the shell takes the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumor::app {

// The desktop's entry, called by the program entry once the web-engine defaults are set: chooses a
// command-line mode or the desktop shell and never returns.
[[noreturn]] void shell_main(int argc, char** argv);

// The argument list as text; an argument that is not UTF-8 ends the process with status 101 and a
// message naming its position (never its bytes), before anything else happens.
std::vector<std::string> read_arguments(int argc, char** argv);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_utf8_text(std::string_view text);

// An environment variable's value as text: nullopt when it is unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

// Sets each web-engine switch to "1" only when it is not set at all (an empty value stays).
void set_web_engine_defaults();

// Whether the URL parser reads `text` otherwise than written: leading or trailing C0 controls or
// spaces (cut), or a tab, LF or CR anywhere (dropped).
bool parser_cleans(std::string_view text);

// START_ADDRESS, or the first argument after the program's path when it is an https address
// whose host equals START_ADDRESS's host; the argument is kept exactly as written, unless the
// parser had to clean it (parser_cleans): then it is the parser's serialization.
std::string configured_start_address(const std::vector<std::string>& args);

// The start-up thread's fixed stack: 8 MiB, not the default thread stack size.
inline constexpr std::size_t STARTUP_STACK_SIZE = 8 * 1024 * 1024;

// Runs `body` on a new thread with a stack of `stack_size` bytes and joins it at once. Answers 0,
// or the error number when the thread could not be created (then `body` has not run).
int run_on_startup_thread(const std::function<void()>& body, std::size_t stack_size = STARTUP_STACK_SIZE);

}  // namespace lumor::app
