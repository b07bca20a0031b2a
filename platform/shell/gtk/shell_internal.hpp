// The shell's state behind the App and Window handles. Only platform/shell includes this header.
// Everything GTK or WebKit lives on the main thread; fields marked so are touched only there.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/base/unique_fd.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/gtk/glib_ptr.hpp"
#include "platform/shell/shell.hpp"

namespace lumor::shell {

using Body = std::variant<Json, std::vector<std::uint8_t>>;

// A call whose request came before its body: it waits for the body a short while.
struct ParkedCall {
    // Gets the body, or nullopt when none came in time or it could not be read.
    std::function<void(std::optional<Body>)> resume;
    guint timeout_source = 0;
    std::string origin;    // the request's Origin, as the engine wrote it
    std::string command;
};

// A call body that came before its request, unread.
struct WaitingBody {
    enum class Source { Descriptor, Bytes, Message, Unreadable };
    Source source = Source::Unreadable;
    base::UniqueFd fd;           // Descriptor: a checked, sealed memfd of JSON text, parsed only for its request
    std::vector<std::uint8_t> bytes;   // Bytes: raw bytes from a checked memfd, read when they came
    char kind = 'j';             // 'j' JSON text; 'b' bytes; from a message also '6' base64, 'w' windows-1252
    std::u16string text;         // Message: the text as it came, parsed only for its request
    std::size_t size = 0;        // what it holds, counted against the window's limits
    std::string origin;          // Descriptor: the calling frame's origin; empty when unknown
    std::string command;
    guint expiry_source = 0;
};

class WindowState {
public:
    explicit WindowState(std::string window_label) : label(std::move(window_label)) {}

    const std::string label;
    std::atomic<bool> alive{true};
    std::weak_ptr<AppState> app;

    // Main thread only.
    GtkWindow* window = nullptr;              // the toplevel (GTK owns it); null once destroyed
    WebKitWebView* view = nullptr;            // inside `window`; null once destroyed
    GObjectPtr<WebKitUserContentManager> content;
    std::function<bool(PermissionKind, const std::optional<std::string>&)> permission_policy;
    std::vector<std::function<void()>> focus_handlers;
    bool fullscreen = false;
    // A size asked for and not yet configured by the window manager (centring must use it).
    std::optional<std::pair<int, int>> requested_size;
    int min_width = 1, min_height = 1;        // the geometry hints' minimum
    // Bodies that came before their request, by call id, each released by its own timer.
    std::map<std::string, WaitingBody> bodies;
    std::size_t bodies_size = 0;
    // Set when the shell itself loads the local content in this window; a navigation to it that
    // the shell did not start is refused.
    bool local_load_pending = false;
    std::map<std::string, ParkedCall> parked;
};

class AppState {
public:
    AppContext context;
    CommandHandler handler;
    SetupHook setup;
    GObjectPtr<WebKitWebContext> web_context;
    std::vector<std::string> frame_scripts;   // every frame, document start
    std::vector<std::string> top_scripts;     // top frame, document start
    // The web process extension's folder was found: bodies travel as sealed memfds and the
    // script message channel is not offered at all.
    bool web_extension = false;

    std::weak_ptr<AppState> self;

    // The label -> window map: changed on the main thread only, read from any thread.
    mutable std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<WindowState>> windows;

    mutable std::mutex managed_mutex;
    std::map<std::type_index, std::shared_ptr<void>> managed;

    std::atomic<bool> loop_running{false};
    std::atomic<bool> exit_requested{false};
    std::atomic<int> exit_code{0};

    std::shared_ptr<WindowState> window_of_view(WebKitWebView* view) const;
    std::shared_ptr<WindowState> find(const std::string& label) const;
};

// The bridge's scheme handler (bridge.cpp) and the body channel (bridge.cpp).
void handle_scheme_request(WebKitURISchemeRequest* request, AppState& app);
// Connects a new window's body channel and its guard of the local content.
void connect_bridge(WebKitUserContentManager* content, WebKitWebView* view, const std::shared_ptr<WindowState>& window);
// The shell itself is about to load `uri` in the window.
void note_shell_load(WindowState& window, const std::string& uri);
// The folder of the web process extension the shell uses, or empty when there is none.
std::string find_web_extension_folder();
// Drops whatever the window's calls still wait for (the window is going away).
void drop_pending_calls(WindowState& window);

// Creates a window on the main thread (window.cpp).
Expected<Window, std::string> create_window_on_main(const std::shared_ptr<AppState>& app, const WindowConfig& config);

// The shell's text for a window that is gone.
std::string window_gone_text(const std::string& label);

}  // namespace lumor::shell
