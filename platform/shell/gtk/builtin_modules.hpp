// The shell's built-in modules, reached through the "plugin:<module>|<command>" keys.
//
// The bridge runs the capability check first and hands only admitted calls over, on the main
// thread. `event` and `app` are served fully, `window` and `webview` answer the queries the calling
// window can answer, `path` is pure path arithmetic; `image`, `menu`, `tray` and `resources` have
// no desktop counterpart here and answer "<key> is not supported by this shell".
#pragma once

#include <optional>
#include <string_view>

#include "platform/shell/shell.hpp"

namespace lumor::shell {

// A key split into its module and command: "plugin:window|title" gives {"window", "title"}.
// The command is empty when there is no "|"; segments after a second "|" are ignored.
struct BuiltinKey {
    std::string_view module;
    std::string_view command;
};
// Nullopt when `name` does not begin with "plugin:".
std::optional<BuiltinKey> split_builtin_key(std::string_view name);

// Serves one admitted built-in call and answers it exactly once (true), or returns false without
// answering when no built-in module serves the name; the bridge then answers "Command {} not found".
bool serve_builtin_command(Invoke&& call);

}  // namespace lumor::shell
