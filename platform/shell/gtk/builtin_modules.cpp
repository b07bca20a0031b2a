/*
 * Answers "plugin:" calls made to the shell itself. serve_builtin_command splits the call's key,
 * finds the module in a constant table and runs its function, which compares the command text and
 * resolves or rejects the call. The argument helpers reject a bad argument themselves, so a module
 * function returns as soon as one reports failure. Window queries come back as optionals, and an
 * empty one is answered as a window that is gone. The listener id counter is the only mutable
 * state kept here.
 */
#include "platform/shell/gtk/builtin_modules.hpp"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/shell/core/arguments.hpp"
#include "platform/shell/core/builtin_path.hpp"

namespace lumor::shell {

namespace {

// The version of this window shell, answered by app|shell_version.
constexpr const char SHELL_VERSION[] = "1.0.0";

constexpr std::string_view PREFIX = "plugin:";

// For operations that yield no value: success is answered with null. The result is taken by value
// so that its error text can be moved out.
void answer(const Invoke& call, OpResult result) {
    if (result) {
        call.resolve(nullptr);
    } else {
        call.reject(std::move(result.error()));
    }
}

void not_supported(const Invoke& call) { call.reject(call.command + " is not supported by this shell"); }

// True means the call has already been rejected with the argument's error, which is moved out of
// `arg`. The caller must then return without answering again or reading `arg`.
template <class T>
bool failed(const Invoke& call, Argument<T>& arg) {
    if (arg) return false;
    call.reject(std::move(arg.error()));
    return true;
}

// A query on a window that has been destroyed meanwhile.
void window_gone(const Invoke& call) { call.reject("window " + call.window.label() + " is gone"); }

template <class T>
void answer_query(const Invoke& call, const std::optional<T>& value) {
    // Tests presence, not the value: a query that yields false or 0 is still resolved with it.
    if (value) {
        call.resolve(Json(*value));
    } else {
        window_gone(call);
    }
}

// ---- event ---------------------------------------------------------------------------------

// Event names reach page script inside the dispatch call: keep them to a plain alphabet.
bool valid_event_name(std::string_view name) {
    // The loop below would accept an empty name, so it is refused here.
    if (name.empty()) return false;
    for (char c : name) {
        // Explicit ASCII ranges do not depend on the locale and refuse every byte of a multi-byte
        // UTF-8 character. "user:login-1" passes, "a.b" does not.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Reads and checks the "event" argument. On nullopt the call has already been rejected, so callers
// only return.
std::optional<std::string> event_name(const Invoke& call) {
    auto event = required_string(call, "event");
    if (failed(call, event)) return std::nullopt;
    if (!valid_event_name(*event)) {
        call.reject("invalid args `event` for command `" + call.command +
                    "`: event names hold only letters, digits, `-`, `/`, `:` and `_`");
        return std::nullopt;
    }
    return std::move(event).value();
}

// Shared by all windows, so an id is not reused from one page to the next. Relaxed order is enough
// because only the uniqueness of the number matters, and no other data is published with it.
std::atomic<std::uint64_t> next_listener_id{1};

void event_module(std::string_view command, const Invoke& call) {
    if (command == "listen") {
        if (!event_name(call)) return;
        // fetch_add returns the value before the increment, so the first listen gets 1 and the
        // second 2. Nothing is registered here: emit sends to every web view, and the page finds
        // its own listeners.
        call.resolve(next_listener_id.fetch_add(1, std::memory_order_relaxed));
    } else if (command == "unlisten") {
        if (!event_name(call)) return;
        auto id = required_unsigned(call, "eventId");
        if (failed(call, id)) return;
        // The page keeps its handlers; dropping the id there is all an unlisten needs.
        call.resolve(nullptr);
    } else if (command == "emit") {
        auto event = event_name(call);
        if (!event) return;
        auto payload = optional_value(call, "payload");
        if (failed(call, payload)) return;
        // `call` is const and emit is not, so the event goes out through a copy of the handle.
        App app = call.app;
        app.emit(*event, *payload);
        call.resolve(nullptr);
    } else {  // emit_to
        // The target is compared with window labels exactly. One that matches no window reaches
        // nobody, and the call still resolves with null.
        auto target = required_string(call, "target");
        if (failed(call, target)) return;
        auto event = event_name(call);
        if (!event) return;
        auto payload = optional_value(call, "payload");
        if (failed(call, payload)) return;
        App app = call.app;
        app.emit_to(*target, *event, *payload);
        call.resolve(nullptr);
    }
}

// ---- app -----------------------------------------------------------------------------------

void app_module(std::string_view command, const Invoke& call) {
    const AppConfig& config = call.app.context().config;
    if (command == "name") {
        call.resolve(config.product_name);
    } else if (command == "version") {
        call.resolve(config.version);
    } else if (command == "identifier") {
        call.resolve(config.identifier);
    } else if (command == "shell_version") {
        call.resolve(SHELL_VERSION);
    } else if (command == "bundle_type") {
        // The program does not know which package format installed it.
        call.resolve(nullptr);
    } else if (command == "supports_multiple_windows") {
        call.resolve(true);
    } else {
        // register_listener / remove_listener: application events of other systems (a back
        // button, for one) never happen on this desktop; a listener is accepted and never fires.
        call.resolve(nullptr);
    }
}

// ---- window and webview --------------------------------------------------------------------

// Sizes are answered in physical pixels, like monitors report them; scale_factor converts.
std::optional<Json> physical_size(const Window& window) {
    auto size = window.inner_size();
    auto scale = window.scale_factor();
    // Tests that both answers are present, not that they are non-zero; either one missing makes
    // the whole size unknown.
    if (!size || !scale) return std::nullopt;
    // Rounds to the nearest whole pixel, halves upwards for positive sizes: a width of 333 at
    // scale 1.5 is 499.5 and is answered as 500.
    return Json{{"width", static_cast<std::uint64_t>(std::llround(size->width * *scale))},
                {"height", static_cast<std::uint64_t>(std::llround(size->height * *scale))}};
}

Json window_labels(const App& app) {
    // Starts as an array so that having no windows gives [] and not null.
    Json labels = Json::array();
    for (const Window& w : app.windows()) labels.push_back(w.label());
    return labels;
}

void window_module(std::string_view command, const Invoke& call) {
    const Window& w = call.window;
    if (command == "title") return answer_query(call, w.title());
    if (command == "is_visible") return answer_query(call, w.is_visible());
    if (command == "is_maximized") return answer_query(call, w.is_maximized());
    if (command == "is_fullscreen") return answer_query(call, w.is_fullscreen());
    if (command == "is_focused") return answer_query(call, w.is_focused());
    if (command == "is_decorated") return answer_query(call, w.is_decorated());
    if (command == "scale_factor") return answer_query(call, w.scale_factor());
    if (command == "inner_size") return answer_query(call, physical_size(w));
    if (command == "get_all_windows") return call.resolve(window_labels(call.app));
    if (command == "internal_toggle_maximize") {
        auto maximized = w.is_maximized();
        // Without a known state there is no telling which way to toggle.
        if (!maximized) return window_gone(call);
        Window target = w;
        return answer(call, *maximized ? target.unmaximize() : target.maximize());
    }
    // Positions, monitors, the cursor and the remaining states are not known to this shell.
    not_supported(call);
}

void webview_module(std::string_view command, const Invoke& call) {
    const Window& w = call.window;
    if (command == "get_all_webviews") {
        // One web view per window, labelled like its window.
        return call.resolve(window_labels(call.app));
    }
    if (command == "webview_size") return answer_query(call, physical_size(w));
    if (command == "webview_position") {
        // The web view fills its window.
        if (!w.alive()) return window_gone(call);
        // The position is a constant that asks nothing of the window, so the alive test above is
        // what keeps a destroyed window from being answered with it.
        return call.resolve(Json{{"x", 0}, {"y", 0}});
    }
    not_supported(call);  // internal_toggle_devtools: the program ships without developer tools
}

// ---- path ----------------------------------------------------------------------------------

std::optional<std::string> read_env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives nullopt, while one set to nothing gives an empty string, so the path
    // code can tell them apart.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Asks for the working directory with a growing buffer: 256 bytes, then 512, then 1024. The size
// includes the closing NUL, so a path of 255 characters still fits the first try and one of 256
// needs the second.
std::string working_directory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE means the buffer was too small. Any other failure, such as a removed
        // directory, would repeat forever, so the root is used instead.
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    // Cuts the zero padding off, which would otherwise remain part of the string.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

void path_module(std::string_view command, const Invoke& call) {
    if (command == "join" || command == "resolve") {
        auto paths = required_string_list(call, "paths");
        if (failed(call, paths)) return;
        // The working directory is looked up for "resolve" only; "join" works on the given parts
        // alone.
        return call.resolve(command == "join" ? path::join(*paths) : path::resolve(*paths, working_directory()));
    }
    if (command == "resolve_directory") {
        auto directory = required_string(call, "directory");
        if (failed(call, directory)) return;
        auto sub = optional_string(call, "path");
        if (failed(call, sub)) return;
        std::string why;
        auto dir = path::base_directory(*directory, call.app.context().config.identifier, {read_env}, why);
        if (!dir) return call.reject("directory `" + *directory + "`: " + why);
        // `sub` has two layers: the argument was read without error, and it may still hold no
        // string. An absent or empty path means the base directory itself.
        if (!*sub || (*sub)->empty()) return call.resolve(*dir);
        auto inside = path::join_inside(*dir, **sub, why);
        if (!inside) return call.reject("directory `" + *directory + "`: " + why);
        return call.resolve(*inside);
    }
    // Read only after the branches above, because "join" and "resolve" take "paths" and
    // "resolve_directory" may come without a "path". The commands below all need it.
    auto p = required_string(call, "path");
    if (failed(call, p)) return;
    if (command == "normalize") return call.resolve(path::normalize(*p));
    if (command == "dirname") return call.resolve(path::dirname(*p));
    if (command == "extname") return call.resolve(path::extname(*p));
    if (command == "is_absolute") return call.resolve(path::is_absolute(*p));
    // basename
    auto ext = optional_string(call, "ext");
    if (failed(call, ext)) return;
    call.resolve(path::basename(*p, ext->value_or("")));
}

// ---- the module table ----------------------------------------------------------------------

struct Module {
    std::string_view name;
    void (*serve)(std::string_view command, const Invoke& call);   // nullptr: not supported here
};

// A module listed with nullptr is answered as not supported, while a name not listed makes
// serve_builtin_command return false. A new module needs its entry here to be reached.
constexpr Module MODULES[] = {
    {"app", app_module},   {"event", event_module},   {"image", nullptr},   {"menu", nullptr},
    {"path", path_module}, {"resources", nullptr},    {"tray", nullptr},    {"webview", webview_module},
    {"window", window_module},
};

}  // namespace

// The result holds views into `name`, so the text must outlive it.
std::optional<BuiltinKey> split_builtin_key(std::string_view name) {
    if (!name.starts_with(PREFIX)) return std::nullopt;
    std::string_view rest = name.substr(PREFIX.size());
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return BuiltinKey{rest, {}};
    std::string_view command = rest.substr(bar + 1);
    // Without a second "|" find gives npos and substr keeps the whole rest; "title|x" becomes
    // "title".
    command = command.substr(0, command.find('|'));
    return BuiltinKey{rest.substr(0, bar), command};
}

bool serve_builtin_command(Invoke&& call) {
    const auto key = split_builtin_key(call.command);
    // A bare "plugin:window" or "plugin:window|" names no command, so it is left unanswered for
    // the bridge.
    if (!key || key->command.empty()) return false;
    for (const Module& module : MODULES) {
        if (module.name != key->module) continue;
        // The views point into call.command, which lives as long as `call`.
        if (module.serve == nullptr) {
            not_supported(call);
            return true;
        }
        try {
            module.serve(key->command, call);
        } catch (...) {
            // Unanswered, the call's answer channel answers the page when the call is dropped.
        }
        // True even after an exception: the module has taken the call, and false would have the
        // bridge answer it as not found.
        return true;
    }
    return false;
}

}  // namespace lumor::shell
