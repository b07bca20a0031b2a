// The window shell: windows by label, each a GtkWindow with one WebKitWebView, the command bridge,
// events to pages and the event loop. Nothing outside platform/shell includes a GTK or WebKit header.
//
// Threads: every GTK/WebKit object lives on the main thread. Window and App handles are cheap,
// copyable and usable from any thread; their operations run on the main thread (directly when
// called there, otherwise through run_on_main, waiting for the result).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/expected.hpp"
#include "platform/shell/core/app_context.hpp"

namespace lumor::shell {

using Json = nlohmann::json;

// Result of a window operation: nothing, or the shell's description of the failure.
using OpResult = Expected<void, std::string>;

struct WindowConfig {
    std::string label;
    std::string title;
    // An external web address, or empty to open the application's local page `local_path`.
    std::string url;
    std::string local_path = "index.html";
    double width = 800, height = 600;                 // inner size, logical pixels
    std::optional<double> min_width, min_height;
    bool maximized = false;
    bool visible = true;
    bool focused = true;
    bool centered = false;
    bool resizable = true;
    bool decorations = true;
    bool drag_drop_interception = false;              // off: drops reach the page as DOM events
    std::vector<std::string> init_scripts;            // document start, top frame only
};

enum class PermissionKind { Geolocation, UserMedia, Notification, Other };

class WindowState;

class Window {
public:
    Window() = default;
    explicit Window(std::shared_ptr<WindowState> s) : s_(std::move(s)) {}

    const std::string& label() const;
    // False once the window has been destroyed; every operation then fails with the shell's text.
    bool alive() const;
    // The web view's current address (webkit_web_view_get_uri), nullopt when it has none.
    std::optional<std::string> current_url() const;

    OpResult set_fullscreen(bool on);
    OpResult unmaximize();
    OpResult maximize();
    OpResult set_inner_size(double width, double height);   // logical pixels
    OpResult center();
    OpResult close();
    OpResult show();
    OpResult hide();
    OpResult unminimize();
    OpResult set_focus();
    OpResult set_decorations(bool on);
    OpResult set_title(const std::string& title);
    OpResult navigate(const std::string& url);

    // Queries (built-in window/webview modules and tests).
    std::optional<bool> is_visible() const;
    std::optional<bool> is_maximized() const;
    std::optional<bool> is_fullscreen() const;
    std::optional<bool> is_focused() const;
    std::optional<bool> is_decorated() const;
    std::optional<std::string> title() const;
    struct Size { double width, height; };
    std::optional<Size> inner_size() const;                  // logical pixels
    std::optional<double> scale_factor() const;

    // Main-window extras.
    OpResult enable_web_media();                             // WebRTC, then media streams
    // Every permission request of the web view is answered by `policy` (true: allow). The
    // function owns what it captures; it is dropped with the web view.
    OpResult set_permission_policy(std::function<bool(PermissionKind, const std::optional<std::string>& current_url)> policy);
    // Called on the main thread at every focus gain of the window.
    OpResult on_focus_in(std::function<void()> handler);
    // Removes all website data of the web view's context (cookies, storage, caches); `done` runs on
    // the main thread when the engine has finished (true on success).
    OpResult clear_website_data(std::function<void(bool)> done);
    // Runs script in the top frame; fire and forget.
    OpResult evaluate_script(const std::string& script);

    const std::shared_ptr<WindowState>& state() const { return s_; }

private:
    std::shared_ptr<WindowState> s_;
};

class AppState;

class App {
public:
    App() = default;
    explicit App(std::shared_ptr<AppState> s) : s_(std::move(s)) {}

    const AppContext& context() const;

    std::optional<Window> get_window(const std::string& label) const;
    std::vector<Window> windows() const;
    // Fails with the shell's text when the label is already in use. Main thread or any thread.
    Expected<Window, std::string> create_window(const WindowConfig& config);

    // Delivers `event` with `payload` to every listener of every page of every window.
    void emit(const std::string& event, const Json& payload);
    // Same, with the payload's members delivered in the order they were inserted.
    void emit_ordered(const std::string& event, const nlohmann::ordered_json& payload);
    // Same, to the pages of one window.
    void emit_to(const std::string& label, const std::string& event, const Json& payload);

    // Ends the event loop; the process exits with `code`. Any thread.
    void exit(int code);

    // Application state by type: registered once; a second registration keeps the first.
    template <class T>
    bool manage(std::shared_ptr<T> value) { return manage_any(typeid(T), std::move(value)); }
    template <class T>
    std::shared_ptr<T> state() const { return std::static_pointer_cast<T>(state_any(typeid(T))); }

    const std::shared_ptr<AppState>& handle() const { return s_; }

private:
    bool manage_any(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> state_any(std::type_index type) const;
    std::shared_ptr<AppState> s_;
};

// One command call as the bridge delivers it, after the capability check admitted it.
// The answer channel takes exactly one answer; a call dropped unanswered is answered by the
// shell with an error so the page's promise never hangs.
class Responder;

struct Invoke {
    std::string command;                                    // exactly as the page sent it
    std::variant<Json, std::vector<std::uint8_t>> body;     // JSON value, or raw bytes
    Window window;                                          // the calling window
    App app;
    std::shared_ptr<Responder> responder;
    std::string frame_origin;                               // the calling frame's origin, as the engine sent it

    bool body_is_bytes() const { return body.index() == 1; }
    void resolve(Json value) const;                         // success with a JSON value
    void reject(std::string text) const;                    // failure with one plain text
};

// The program's command handler: true when it served the name (and answers the call itself,
// now or later from any thread); false hands the call back for the shell's not-found answer.
using CommandHandler = std::function<bool(Invoke&&)>;
// The one-shot setup hook, run on the main thread when the loop is ready, before any window exists.
// A failure is fatal: the shell prints it and the process ends with status 101.
using SetupHook = std::function<OpResult(App)>;

class Builder {
public:
    Builder& command_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    // The folder of the web process extension to load instead of the one found beside the
    // program; an empty text loads none (bodies then take the slower script message road).
    Builder& web_extension_folder(std::string folder);
    // Builds the shell (GTK init, web context, bridge scheme). Fails with a description.
    Expected<App, std::string> build(AppContext context);

private:
    CommandHandler handler_;
    SetupHook setup_;
    std::optional<std::string> web_extension_folder_;
};

// Runs the event loop on the calling (main) thread and ends the process with its exit code.
[[noreturn]] void run(App app);

}  // namespace lumor::shell
