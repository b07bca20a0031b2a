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

#include "platform/runtime/runtime.hpp"
#include "platform/shell/shell.hpp"

namespace lumor::shell {

// GObject ownership: one reference, dropped with the holder.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
GObjectPtr<T> adopt_ref(T* object) {
    return GObjectPtr<T>(object);
}
template <class T>
GObjectPtr<T> take_ref(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr<T>(object);
}

using Body = std::variant<Json, std::vector<std::uint8_t>>;

// A call whose request came before its body: it waits for the body a short while.
struct ParkedCall {
    // Gets the body, or nullopt when none came in time or it could not be read.
    std::function<void(std::optional<Body>)> resume;
    guint timeout_source = 0;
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
    // Bodies that came over the body channel, by call id, waiting for their request.
    struct WaitingBody {
        std::optional<Body> body;   // nullopt: the message came but held no readable body
        std::size_t size = 0;
        std::chrono::steady_clock::time_point since;
    };
    std::map<std::string, WaitingBody> bodies;
    std::size_t bodies_size = 0;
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
void connect_body_channel(WebKitUserContentManager* content, const std::shared_ptr<WindowState>& window);
// Drops whatever the window's calls still wait for (the window is going away).
void drop_pending_calls(WindowState& window);

// Creates a window on the main thread (window.cpp).
Expected<Window, std::string> create_window_on_main(const std::shared_ptr<AppState>& app, const WindowConfig& config);

// The shell's text for a window that is gone.
std::string window_gone_text(const std::string& label);

}  // namespace lumor::shell
