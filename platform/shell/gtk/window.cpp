// Windows: one GtkWindow holding one WebKitWebView each, known by label; their operations and
// queries, always run on the main thread.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/shell/core/bridge_rules.hpp"
#include "platform/shell/gtk/shell_internal.hpp"

namespace lumor::shell {

// Builds windows, then carries out the calls that Window handles make on them.
// create_window_on_main registers a WindowState under its label, builds the widgets and connects
// signal handlers that hold the state only weakly. Operations pass through window_op and queries
// through window_query; both hop to the main thread and check the GTK pointers there. on_destroy
// nulls those pointers, which is how later calls learn that the window is gone. WindowState also
// links handlers to methods: requested_size is set by set_inner_size, cleared by on_configure and
// read by center. Where interception is on, a FileDrop block turns GTK drag signals into page
// events.
std::string window_gone_text(const std::string& label) { return "window `" + label + "` has been destroyed"; }

namespace {

// WebKitUserScript and GtkTargetList are boxed types with their own reference counts.
using UserScriptPtr = GLibPtr<WebKitUserScript, webkit_user_script_unref>;
using TargetListPtr = GLibPtr<GtkTargetList, gtk_target_list_unref>;

UserScriptPtr user_script(const std::string& source, WebKitUserContentInjectedFrames frames) {
    // The two null lists are the allowed and blocked address patterns: with neither given, the
    // script runs on every address the view loads, external pages included.
    return UserScriptPtr(webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                nullptr, nullptr));
}

// The window is going away: forget it, and end the loop when it was the last one.
void on_destroy(GtkWidget*, gpointer data) {
    // The signal closure owns this weak pointer and release_weak frees it, so the handler only
    // borrows it.
    auto* weak = static_cast<std::weak_ptr<WindowState>*>(data);
    auto window = weak->lock();
    if (!window) return;
    // Atomic, because Window::alive reads it from any thread without going through the main one.
    window->alive.store(false);
    drop_pending_calls(*window);
    // GTK is destroying both widgets. window_op and window_query test these two pointers, so a
    // call queued behind the destroy gets an error or nullopt and does not reach a dead widget.
    window->window = nullptr;
    window->view = nullptr;
    window->permission_policy = nullptr;
    window->focus_handlers.clear();
    // Released here, on the main thread: the last Window handle may go on any thread.
    window->content.reset();
    auto app = window->app.lock();
    if (!app) return;
    bool last = false;
    {
        std::lock_guard lock(app->windows_mutex);
        const auto it = app->windows.find(window->label);
        // The entry goes only if it is this very state; a different window registered under the
        // same label stays.
        if (it != app->windows.end() && it->second == window) app->windows.erase(it);
        last = app->windows.empty();
    }
    // Quit is called after the lock is released, and only while a main loop runs: gtk_main_quit
    // has no loop to end when the level is 0, as when a window is destroyed before the loop
    // starts.
    if (last && gtk_main_level() > 0) gtk_main_quit();
}

gboolean on_focus_in_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    if (!window) return FALSE;
    // A handler may add another; run the ones there now.
    auto handlers = window->focus_handlers;
    for (auto& handler : handlers) {
        // An exception must not unwind through GTK's C frames, and one failing handler must not
        // keep the later ones from running.
        try {
            if (handler) handler();
        } catch (...) {
        }
    }
    // FALSE lets GTK's own focus handling go on; without it the focus would not reach the web
    // view.
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    // Cached here because GTK 3 has no getter for the fullscreen state; Window::is_fullscreen
    // returns this flag. It follows the window system's report, so just after set_fullscreen it
    // can still hold the old value.
    if (window) window->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    // The size asked for by set_inner_size has arrived, so gtk_window_get_size can be relied on
    // again and center no longer needs the pending one. A configure event with another size leaves
    // the request pending.
    if (window && window->requested_size && window->requested_size->first == event->width &&
        window->requested_size->second == event->height) {
        window->requested_size.reset();
    }
    return FALSE;
}

// Sorts a request by its GObject type. What matches none of the three becomes Other, which
// on_permission_request denies without asking the policy.
PermissionKind permission_kind(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return PermissionKind::UserMedia;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notification;
    return PermissionKind::Other;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    if (!window || !window->permission_policy) return FALSE;   // the engine's own default
    std::optional<std::string> current;
    // The address is null while nothing has been loaded; the policy then gets nullopt, not an
    // empty string.
    if (const gchar* uri = webkit_web_view_get_uri(view)) current = uri;
    bool allow = false;
    const PermissionKind kind = permission_kind(request);
    if (kind != PermissionKind::Other) {
        try {
            allow = window->permission_policy(kind, current);
        } catch (...) {
            // A policy that throws counts as a refusal, and the exception stays out of WebKit's C
            // code.
            allow = false;
        }
    }
    if (allow) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    // TRUE says the request has been answered. The engine's default handling must not follow a
    // decision already made.
    return TRUE;
}

// Run by GLib when the closure is finalized, at disconnection or with the widget, so each
// connection frees its own weak pointer exactly once.
void release_weak(gpointer data, GClosure*) { std::unique_ptr<std::weak_ptr<WindowState>> owned(static_cast<std::weak_ptr<WindowState>*>(data)); }

// Connects a handler whose user data is a heap-allocated weak pointer to the window. A strong one
// would let the widget's closures keep the state alive after its last handle is gone. Handlers
// therefore lock it first and do nothing when that fails.
template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, const std::shared_ptr<WindowState>& window) {
    auto weak = std::make_unique<std::weak_ptr<WindowState>>(window);
    g_signal_connect_data(instance, signal, G_CALLBACK(handler), weak.release(), release_weak, GConnectFlags(0));
}

// The pixels are 8-bit RGBA with no padding between rows, so a 32-pixel-wide icon has a row stride
// of 128 bytes. The pixbuf borrows icon.rgba without copying and has no release callback: the
// bytes must outlive every use of the icon.
void apply_icon(GtkWindow* window, const Icon& icon) {
    if (!icon.rgba || icon.width == 0 || icon.height == 0) return;
    const auto pixbuf = adopt_ref(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                           static_cast<int>(icon.width * 4), nullptr, nullptr));
    if (!pixbuf) return;
    gtk_window_set_icon(window, pixbuf.get());
}

// Turns a requested size into one GTK accepts, from 1 to 100000. 800.5 rounds to 801, 0.4 and
// negative values give 1, and 250000 gives 100000. NaN and both infinities give 1, so even
// positive infinity ends at the minimum; testing them first keeps lround within its range.
int to_pixels(double logical) {
    if (!std::isfinite(logical) || logical < 1) return 1;
    if (logical > 100000) return 100000;
    return static_cast<int>(std::lround(logical));
}

// Files dragged onto a window whose drag-and-drop interception is on go to the shell, not the page:
// the page hears of them through the window's events. Drags from inside this process (a link or an
// image dragged within a page) and drags whose list names no local file stay the engine's own.
constexpr const char* URI_LIST = "text/uri-list";

// The state of the drag over one web view, shared by its four drag handlers. It starts idle;
// motion makes it active and asks for the file list, the list's arrival sets paths or engines, and
// a drop or a leave resets it.
struct FileDrop {
    std::weak_ptr<WindowState> window;
    bool active = false;             // a file drag is over the window
    GObjectPtr<GdkDragContext> context;   // which one
    bool entered = false;            // the page has been told of it
    bool dropping = false;           // dropped before its file list came
    bool engines = false;            // its list holds no local file: the engine's from now on
    // Unset until the list arrives, which differs from an empty list: on_file_drag_drop waits on
    // the first, while the second names no local file.
    std::optional<std::vector<std::string>> paths;
    int x = 0, y = 0;
    // Id of the idle source that will report a leave, 0 when none is pending.
    guint leave_source = 0;
    int requests = 0;                // file lists asked for and not yet come (they outlive a drag)

    // Back to idle, cancelling a pending leave. requests is kept on purpose, since a list asked
    // for by the ended drag can still arrive and must be recognized; x and y simply keep their
    // last values.
    void reset() {
        active = entered = dropping = engines = false;
        context.reset();
        paths.reset();
        if (leave_source != 0) g_source_remove(leave_source);
        leave_source = 0;
    }
};

void emit_drop_event(FileDrop& drop, const char* event, Json payload) {
    // Either lock can fail while the window or the application is going away; the event is then
    // dropped.
    auto window = drop.window.lock();
    auto app = window ? window->app.lock() : nullptr;
    if (app) App(app).emit_to(window->label, event, payload);
}

Json drop_position(const FileDrop& drop) { return Json{{"x", drop.x}, {"y", drop.y}}; }

Json drop_payload(const FileDrop& drop) {
    return Json{{"paths", drop.paths ? *drop.paths : std::vector<std::string>()}, {"position", drop_position(drop)}};
}

// Returns the URI list target if the drag offers one, otherwise GDK_NONE. The source widget is
// non-null only for drags begun in this process, which are turned down here.
GdkAtom offered_file_list(GtkWidget* widget, GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) return GDK_NONE;
    const TargetListPtr wanted(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add(wanted.get(), gdk_atom_intern_static_string(URI_LIST), 0, 0);
    return gtk_drag_dest_find_target(widget, context, wanted.get());
}

// The local paths of a URI list, as their bytes; other URIs are left out. The event's delivery
// writes them as UTF-8, every invalid sequence replaced by U+FFFD.
std::vector<std::string> local_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    const GStrvPtr uris(gtk_selection_data_get_uris(data));
    // The array is null when the data is no URI list, and the loop then yields no paths.
    for (gchar** uri = uris.get(); uri && *uri; ++uri) {
        gchar* host_text = nullptr;
        const GCharPtr path(g_filename_from_uri(*uri, &host_text, nullptr));
        const GCharPtr host(host_text);
        // A file of another machine is not the local path its URI spells.
        if (path && (!host || g_str_equal(host.get(), "localhost"))) paths.emplace_back(path.get());
    }
    return paths;
}

// Ends a drop whose file list is known. The page hears drag-enter before drag-drop even when the
// list came only after the drop. An empty list sends no event and reports the drop to the source
// as failed.
void finish_file_drop(FileDrop& drop, GdkDragContext* context, guint time) {
    const bool any = drop.paths && !drop.paths->empty();
    if (any) {
        if (!drop.entered) emit_drop_event(drop, "lumor://drag-enter", drop_payload(drop));
        emit_drop_event(drop, "lumor://drag-drop", drop_payload(drop));
    }
    // The FALSE is the delete flag: the source is not asked to remove the files, as the drop is a
    // copy. The drag is finished before reset clears the block and lets go of its context
    // reference.
    gtk_drag_finish(context, any, FALSE, time);
    drop.reset();
}

gboolean tell_file_drag_left(gpointer data) {
    auto& drop = *static_cast<FileDrop*>(data);
    // Zeroed first: when this runs as the idle source, reset must not remove the source being
    // dispatched, which ends through the return value.
    drop.leave_source = 0;
    // Read before reset clears it. A page that was never told of the drag gets no leave either.
    const bool entered = drop.entered;
    drop.reset();
    if (entered) emit_drop_event(drop, "lumor://drag-leave", Json());
    return G_SOURCE_REMOVE;
}

gboolean on_file_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto& drop = *static_cast<FileDrop*>(data);
    // A new drag starts over, also when the last one never ended here (its source went away).
    if (!drop.active || drop.context.get() != context) {
        if (drop.entered) tell_file_drag_left(&drop);
        const GdkAtom target = offered_file_list(widget, context);
        if (target == GDK_NONE) {
            drop.reset();
            return FALSE;   // the engine's own drag
        }
        drop.reset();
        drop.active = true;
        drop.context = take_ref(context);
        // Counted before asking, so that on_file_drag_data can tell this reply from one the engine
        // requested.
        ++drop.requests;
        gtk_drag_get_data(widget, context, target, time);
    }
    if (drop.leave_source != 0) {
        g_source_remove(drop.leave_source);   // back before the leave was told
        drop.leave_source = 0;
    }
    // Compared before the new position is stored. GTK may repeat a motion at the same spot, say
    // 10,20 twice, and the second sends no drag-over. The position is also kept up to date while
    // the list is awaited, so drag-enter carries the latest one.
    const bool moved = drop.x != x || drop.y != y;
    drop.x = x;
    drop.y = y;
    // FALSE passes the motion on to the web view's own handler.
    if (drop.engines) return FALSE;
    // Returning TRUE obliges the handler to give the source a status; this one says that a copy
    // would be accepted here.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    if (drop.entered && moved) emit_drop_event(drop, "lumor://drag-over", Json{{"position", drop_position(drop)}});
    return TRUE;
}

void on_file_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                       guint time, gpointer user) {
    auto& drop = *static_cast<FileDrop*>(user);
    if (drop.requests == 0) return;   // what the engine asked for
    --drop.requests;
    // This signal has no return value with which to claim it, so the emission is stopped by name;
    // otherwise the web view would also process a list it never asked for. That holds for a late
    // list too, hence the stop comes before the test for a stale drag.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    if (!drop.active || drop.context.get() != context) return;   // the drag left before its list came
    drop.paths = local_paths(data);
    if (drop.paths->empty() && !drop.dropping) {
        drop.engines = true;   // links, say: the page may take them as it would in a browser
        return;
    }
    // The drop came first and has been waiting for this list. An empty one also ends here, because
    // the source still needs its gtk_drag_finish.
    if (drop.dropping) {
        finish_file_drop(drop, context, time);
        return;
    }
    if (!drop.paths->empty() && !drop.entered) {
        drop.entered = true;
        emit_drop_event(drop, "lumor://drag-enter", drop_payload(drop));
    }
}

void on_file_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto& drop = *static_cast<FileDrop*>(data);
    if (!drop.active || drop.context.get() != context || drop.engines) return;
    // Like drag-data-received, drag-leave returns nothing, so stopping the emission is the way to
    // keep it from the web view.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends a leave just before every drop: only a leave that no drop follows is told.
    if (drop.leave_source == 0 && !drop.dropping) drop.leave_source = g_idle_add(tell_file_drag_left, &drop);
}

gboolean on_file_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto& drop = *static_cast<FileDrop*>(data);
    if (!drop.active || drop.context.get() != context || drop.engines) return FALSE;
    if (drop.leave_source != 0) g_source_remove(drop.leave_source);
    drop.leave_source = 0;
    drop.x = x;
    drop.y = y;
    // A list known at this point has at least one path, since an empty one would have set engines
    // and returned above.
    if (drop.paths) {
        finish_file_drop(drop, context, time);
    } else {
        drop.dropping = true;   // finished when the file list comes
    }
    // TRUE accepts the drop even while the list is outstanding; the drag stays open until
    // finish_file_drop calls gtk_drag_finish.
    return TRUE;
}

void release_file_drop(gpointer data, GClosure*) {
    auto* drop = static_cast<FileDrop*>(data);
    // A leave still queued would otherwise run with a pointer to the deleted block.
    if (drop->leave_source != 0) g_source_remove(drop->leave_source);
    delete drop;
}

void intercept_file_drops(GtkWidget* view, const std::shared_ptr<WindowState>& window) {
    auto* drop = new FileDrop();
    drop->window = window;
    // One owner for the shared block: the first handler; the others go with the same widget.
    g_signal_connect_data(view, "drag-motion", G_CALLBACK(on_file_drag_motion), drop, release_file_drop,
                          GConnectFlags(0));
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_file_drag_data), drop);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_file_drag_leave), drop);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_file_drag_drop), drop);
}

}  // namespace

Expected<Window, std::string> create_window_on_main(const std::shared_ptr<AppState>& app, const WindowConfig& config) {
    if (config.label.empty()) return unexpected(std::string("a window label must not be empty"));
    // With an explicit length the check also rejects embedded NUL bytes, so the c_str() handed to
    // GTK below is the complete title. An empty title passes.
    if (!g_utf8_validate(config.title.data(), static_cast<gssize>(config.title.size()), nullptr)) {
        return unexpected(std::string("the window title is not valid UTF-8 text"));
    }
    auto state = std::make_shared<WindowState>(config.label);
    state->app = app;
    {
        std::lock_guard lock(app->windows_mutex);
        if (app->windows.count(config.label) != 0) {
            return unexpected("a window with label `" + config.label + "` already exists");
        }
        app->windows.emplace(config.label, state);   // held now, so a second create fails at once
    }

    // Scripts: the global interface in every frame, then the program's scripts in the top frame,
    // all at document start, in order.
    state->content = adopt_ref(webkit_user_content_manager_new());
    for (const std::string& script : app->frame_scripts) {
        auto s = user_script(script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
        webkit_user_content_manager_add_script(state->content.get(), s.get());
    }
    for (const std::string& script : app->top_scripts) {
        auto s = user_script(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
        webkit_user_content_manager_add_script(state->content.get(), s.get());
    }
    for (const std::string& script : config.init_scripts) {
        auto s = user_script(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
        webkit_user_content_manager_add_script(state->content.get(), s.get());
    }
    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Web context and content manager can be set only while the view is being constructed, hence
    // g_object_new with both properties.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context.get(),
                                              "user-content-manager", state->content.get(), nullptr));
    state->window = GTK_WINDOW(toplevel);
    state->view = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(toplevel), view);
    connect_bridge(state->content.get(), state->view, state);

    gtk_window_set_title(state->window, config.title.c_str());
    gtk_window_set_default_size(state->window, to_pixels(config.width), to_pixels(config.height));
    // A side left unset gets a minimum of 1, so a min_width of 400 alone gives 400 by 1. The
    // values are kept in the state because set_inner_size applies the same limits.
    if (config.min_width || config.min_height) {
        GdkGeometry hints{};
        hints.min_width = config.min_width ? to_pixels(*config.min_width) : 1;
        hints.min_height = config.min_height ? to_pixels(*config.min_height) : 1;
        gtk_window_set_geometry_hints(state->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        state->min_width = hints.min_width;
        state->min_height = hints.min_height;
    }
    gtk_window_set_resizable(state->window, config.resizable);
    gtk_window_set_decorated(state->window, config.decorations);
    if (config.centered) gtk_window_set_position(state->window, GTK_WIN_POS_CENTER);
    if (!config.focused) gtk_window_set_focus_on_map(state->window, FALSE);
    if (config.maximized) gtk_window_maximize(state->window);
    apply_icon(state->window, app->context.default_window_icon);
    // Interception off leaves drops to the web view, whose DOM drag events are the engine's default.
    if (config.drag_drop_interception) intercept_file_drops(view, state);

    // The handlers are in place before the load starts and before the window is shown, so no early
    // permission request, focus or state event goes by unseen.
    connect(toplevel, "destroy", on_destroy, state);
    connect(toplevel, "focus-in-event", on_focus_in_event, state);
    connect(toplevel, "window-state-event", on_window_state, state);
    connect(toplevel, "configure-event", on_configure, state);
    connect(view, "permission-request", on_permission_request, state);

    // The slash is added here, so local_path is written without one: "index.html" becomes the
    // local origin followed by /index.html.
    const std::string address =
        config.url.empty() ? std::string(LOCAL_ORIGIN) + "/" + config.local_path : config.url;
    note_shell_load(*state, address);
    webkit_web_view_load_uri(state->view, address.c_str());

    if (config.visible) {
        gtk_widget_show_all(toplevel);
        if (config.focused) gtk_window_present(state->window);
    } else {
        // The view is marked visible inside a toplevel that stays hidden. The page loads all the
        // same, and Window::show brings up both.
        gtk_widget_show(view);
    }
    return Window(state);
}

namespace {

// Runs `op` on the main thread against a live window; the shell's text when it is gone.
template <class Op>
OpResult window_op(const std::shared_ptr<WindowState>& s, Op op) {
    if (!s) return unexpected(std::string("no window"));
    auto result = runtime::run_on_main([&s, &op]() -> OpResult {
        // Tested on the main thread, where on_destroy also runs, so the window cannot vanish
        // between this test and the operation.
        if (!s->window || !s->view) return unexpected(window_gone_text(s->label));
        op(*s);
        return {};
    });
    if (!result) return unexpected(std::string("the event loop has ended"));
    return *result;
}

// The counterpart of window_op for reading. An empty handle, a destroyed window and an ended loop
// all give nullopt, which a caller cannot tell apart from a query that itself has no value.
template <class T, class Query>
std::optional<T> window_query(const std::shared_ptr<WindowState>& s, Query query) {
    if (!s) return std::nullopt;
    auto result = runtime::run_on_main([&s, &query]() -> std::optional<T> {
        if (!s->window || !s->view) return std::nullopt;
        return query(*s);
    });
    if (!result) return std::nullopt;
    return *result;
}

}  // namespace

const std::string& Window::label() const {
    // An empty handle has no state to refer to; the static string gives the returned reference
    // something that lives on.
    static const std::string none;
    return s_ ? s_->label : none;
}

bool Window::alive() const { return s_ && s_->alive.load(); }

std::optional<std::string> Window::current_url() const {
    return window_query<std::string>(s_, [](WindowState& w) -> std::optional<std::string> {
        const gchar* uri = webkit_web_view_get_uri(w.view);
        if (!uri) return std::nullopt;
        // Copied while still on the main thread, as the text belongs to the web view and may
        // change with the next load.
        return std::string(uri);
    });
}

OpResult Window::set_fullscreen(bool on) {
    return window_op(s_, [on](WindowState& w) {
        if (on) {
            gtk_window_fullscreen(w.window);
        } else {
            gtk_window_unfullscreen(w.window);
        }
    });
}

OpResult Window::unmaximize() {
    return window_op(s_, [](WindowState& w) { gtk_window_unmaximize(w.window); });
}

OpResult Window::maximize() {
    return window_op(s_, [](WindowState& w) { gtk_window_maximize(w.window); });
}

OpResult Window::set_inner_size(double width, double height) {
    return window_op(s_, [width, height](WindowState& w) {
        // The window manager keeps the minimum size: so does the size centring waits for.
        const int pixels_w = std::max(to_pixels(width), w.min_width), pixels_h = std::max(to_pixels(height), w.min_height);
        gtk_window_resize(w.window, pixels_w, pixels_h);
        int current_w = 0, current_h = 0;
        // A resize of a shown window takes effect later, so GTK may still report the old size
        // here. The target is then remembered until on_configure sees it.
        gtk_window_get_size(w.window, &current_w, &current_h);
        if (current_w != pixels_w || current_h != pixels_h) {
            w.requested_size.emplace(pixels_w, pixels_h);
        } else {
            w.requested_size.reset();
        }
    });
}

OpResult Window::center() {
    return window_op(s_, [](WindowState& w) {
        int width = 0, height = 0;
        gtk_window_get_size(w.window, &width, &height);
        // Lets center directly follow set_inner_size: a window going from 800 to 1200 wide is
        // placed by 1200, even if GTK still reports 800.
        if (w.requested_size) std::tie(width, height) = *w.requested_size;
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
        // A window not yet realized has no GdkWindow, so the primary monitor stands in, then the
        // first one. With no monitor at all the window stays where it is and the call still
        // succeeds.
        GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                         : gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return;
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        // The work area leaves out panels and has its own origin. For an area at 0,27 of 1920 by
        // 1053 and a window of 800 by 600, the window goes to 560,253.
        gtk_window_move(w.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    });
}

OpResult Window::close() {
    // Destroying emits "destroy", so on_destroy runs within this call: w.window is null on return,
    // and closing the last window ends the loop.
    return window_op(s_, [](WindowState& w) { gtk_widget_destroy(GTK_WIDGET(w.window)); });
}

OpResult Window::show() {
    return window_op(s_, [](WindowState& w) { gtk_widget_show_all(GTK_WIDGET(w.window)); });
}

OpResult Window::hide() {
    return window_op(s_, [](WindowState& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

OpResult Window::unminimize() {
    return window_op(s_, [](WindowState& w) { gtk_window_deiconify(w.window); });
}

OpResult Window::set_focus() {
    return window_op(s_, [](WindowState& w) {
        gtk_window_present(w.window);
        gtk_widget_grab_focus(GTK_WIDGET(w.view));
    });
}

OpResult Window::set_decorations(bool on) {
    return window_op(s_, [on](WindowState& w) { gtk_window_set_decorated(w.window, on); });
}

OpResult Window::set_title(const std::string& title) {
    // Checked before the hop to the main thread, so a malformed title is refused with this text
    // even when the window is already gone.
    if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr)) {
        return unexpected(std::string("the window title is not valid UTF-8 text"));
    }
    return window_op(s_, [&title](WindowState& w) { gtk_window_set_title(w.window, title.c_str()); });
}

OpResult Window::navigate(const std::string& url) {
    return window_op(s_, [&url](WindowState& w) {
        // Noted before the load begins, in the same order as in create_window_on_main.
        note_shell_load(w, url);
        webkit_web_view_load_uri(w.view, url.c_str());
    });
}

std::optional<bool> Window::is_visible() const {
    // Reads the widget's visible flag, not what is on the screen: a minimized window still counts
    // as visible.
    return window_query<bool>(s_, [](WindowState& w) -> std::optional<bool> { return gtk_widget_get_visible(GTK_WIDGET(w.window)) != 0; });
}

std::optional<bool> Window::is_maximized() const {
    return window_query<bool>(s_, [](WindowState& w) -> std::optional<bool> { return gtk_window_is_maximized(w.window) != 0; });
}

std::optional<bool> Window::is_fullscreen() const {
    return window_query<bool>(s_, [](WindowState& w) -> std::optional<bool> { return w.fullscreen; });
}

std::optional<bool> Window::is_focused() const {
    return window_query<bool>(s_, [](WindowState& w) -> std::optional<bool> { return gtk_window_is_active(w.window) != 0; });
}

std::optional<bool> Window::is_decorated() const {
    return window_query<bool>(s_, [](WindowState& w) -> std::optional<bool> { return gtk_window_get_decorated(w.window) != 0; });
}

std::optional<std::string> Window::title() const {
    return window_query<std::string>(s_, [](WindowState& w) -> std::optional<std::string> {
        const gchar* title = gtk_window_get_title(w.window);
        return std::string(title ? title : "");
    });
}

std::optional<Window::Size> Window::inner_size() const {
    return window_query<Size>(s_, [](WindowState& w) -> std::optional<Size> {
        // The web view fills the window: its allocation is the inner size once mapped.
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(w.view), &allocation);
        // GTK gives a widget a 1 by 1 allocation until it is first laid out, so an unmapped or
        // tiny one is not believed and the window's own size is used.
        if (gtk_widget_get_mapped(GTK_WIDGET(w.view)) && allocation.width > 1) {
            return Size{static_cast<double>(allocation.width), static_cast<double>(allocation.height)};
        }
        int width = 0, height = 0;
        gtk_window_get_size(w.window, &width, &height);
        return Size{static_cast<double>(width), static_cast<double>(height)};
    });
}

std::optional<double> Window::scale_factor() const {
    return window_query<double>(s_, [](WindowState& w) -> std::optional<double> {
        // GTK 3 scales by whole numbers only, so this gives 1.0 or 2.0 but never 1.5.
        return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
    });
}

OpResult Window::enable_web_media() {
    return window_op(s_, [](WindowState& w) {
        WebKitSettings* settings = webkit_web_view_get_settings(w.view);
        if (!settings) return;
        webkit_settings_set_enable_webrtc(settings, TRUE);
        webkit_settings_set_enable_media_stream(settings, TRUE);
    });
}

OpResult Window::set_permission_policy(std::function<bool(PermissionKind, const std::optional<std::string>&)> policy) {
    // Replaces the earlier policy. An empty function brings back the engine's default, because
    // on_permission_request then returns FALSE.
    return window_op(s_, [&policy](WindowState& w) { w.permission_policy = std::move(policy); });
}

OpResult Window::on_focus_in(std::function<void()> handler) {
    // Handlers add up and run in the order they were added; they stay until on_destroy clears the
    // list.
    return window_op(s_, [&handler](WindowState& w) { w.focus_handlers.push_back(std::move(handler)); });
}

OpResult Window::clear_website_data(std::function<void(bool)> done) {
    return window_op(s_, [&done](WindowState& w) {
        WebKitWebContext* context = webkit_web_view_get_context(w.view);
        WebKitWebsiteDataManager* manager = context ? webkit_web_context_get_website_data_manager(context) : nullptr;
        if (!manager) {
            // Here `done` runs before this method returns. If window_op itself fails, `done` is
            // not called at all and the returned error is the only sign.
            if (done) done(false);
            return;
        }
        // Clearing ends after this method has returned, so the callback moves to the heap.
        // release() hands it to the completion lambda, which frees it and never touches the
        // window, so the window may close meanwhile.
        auto held = std::make_unique<std::function<void(bool)>>(std::move(done));
        webkit_website_data_manager_clear(
            manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(bool)>> finish(static_cast<std::function<void(bool)>*>(data));
                GError* error = nullptr;
                const bool ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
                const GErrorPtr failed(error);
                if (*finish) (*finish)(ok);
            },
            held.release());
    });
}

OpResult Window::evaluate_script(const std::string& script) {
    return window_op(s_, [&script](WindowState& w) {
        // The explicit length passes the script whole, even with NUL bytes in it. With no callback
        // given, its result and any exception it throws are discarded, so success here says only
        // that the script was handed over.
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

}  // namespace lumor::shell
