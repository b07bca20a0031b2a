// The command bridge and the local content, both served by the shell's URI scheme.
//
// Engine facts this rests on (WebKitGTK 2.50, measured):
// - The scheme handler runs on the main thread and sees every request before any CORS decision:
//   no preflight is sent, and no-cors fetches, <img> loads, form posts and navigations reach it
//   too, without an Origin header. CORS protects nothing here; the handler itself refuses every
//   request that is not a POST carrying an Origin.
// - The Origin header is written by the engine: the calling frame's own origin (a foreign
//   iframe's own, "null" for a sandboxed frame); page script cannot set it. Same-origin requests
//   get none, which is why local content and the bridge live on two hosts of the scheme.
// - webkit_uri_scheme_request_get_web_view() gives the top-level view, also for an iframe's call:
//   the window label comes from it, never from the page.
// - webkit_uri_scheme_request_get_http_body() crashes the process inside WebKit when the page
//   posted a Blob or a File (also inside FormData), and nothing in the request (headers, method,
//   content type) tells such a body apart: a page can give a Blob any type and set any
//   Content-Type. So the bridge never reads a request body at all. The global script interface
//   puts a small JSON body percent-encoded into a request header, and hands any other body to the
//   web process extension (extension/), tagged with a random call id that the request names in a
//   header; what a page posts in the request body is ignored.
//   Workaround: the request body is never read. It can go when a Blob posted to the scheme reads
//   back through get_http_body() in the engine the shell is built against.
// - The extension sends each body as a sealed memfd in a user message, with the calling frame's
//   origin as trusted code in the web process read it. A body is kept only when the capability
//   table admits that origin for the command in this window, only within the window's limits and
//   only until its timer ends, and serves only a request from the same origin for the same command.
//   Its descriptor is checked (seals, size) before it is read. Where the extension is missing, the
//   bodies come over the window's script message channel as text instead (slower, and with no
//   frame named: only the command and the window's top page can be checked there).
// - A request can be finished later, from any task through the main thread, also after its
//   window has gone.
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <glib.h>
#include <unistd.h>

#include <cstring>

#include "platform/shell/gtk/body_descriptor.hpp"
#include "platform/shell/core/bridge_rules.hpp"
#include "platform/shell/core/capability.hpp"
#include "platform/shell/extension/body_message.hpp"
#include "platform/shell/gtk/builtin_modules.hpp"
#include "platform/shell/core/local_content.hpp"
#include "platform/shell/core/responder.hpp"
#include "platform/shell/gtk/shell_internal.hpp"

namespace lumor::shell {

namespace {

// A body waits at most this long for its request, and a request this long for its body: the
// interface sends both at once, so either wait is short unless something is wrong.
constexpr guint BODY_WAIT_MS = 5000;
constexpr guint PARK_TIMEOUT_MS = 5000;
// Bounds of what one window may keep waiting (a page that posts bodies and never calls); the
// count also bounds the descriptors a window holds open.
constexpr std::size_t MAX_WAITING_BODIES = 64;
constexpr std::size_t MAX_WAITING_BYTES = 512u * 1024 * 1024;
constexpr std::size_t MAX_PARKED_CALLS = 1024;
// The script message road (no extension): one text at most this many UTF-16 units.
constexpr std::size_t MAX_MESSAGE_UNITS = 96u * 1024 * 1024;
constexpr std::string_view WEB_EXTENSION_FOLDER = "web-extension";
constexpr std::string_view WEB_EXTENSION_FILE = "lumor-corvanta-web.so";
constexpr const char* UNREADABLE_BODY_TEXT =
    "the call's body did not arrive or could not be read (a JSON value nested at most 256 deep, or raw bytes)";

using SoupHeadersPtr = GLibPtr<SoupMessageHeaders, soup_message_headers_unref>;

const char* reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        default: return "Error";
    }
}

void respond(WebKitURISchemeRequest* request, int status, const char* content_type, const void* data, std::size_t size,
             const std::string& allow_origin) {
    const GBytesPtr bytes(g_bytes_new(data, size));
    const auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason_phrase(status));
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
    if (!allow_origin.empty()) soup_message_headers_append(headers.get(), "Access-Control-Allow-Origin", allow_origin.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());   // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_json(WebKitURISchemeRequest* request, int status, const std::string& json_text, const std::string& allow_origin) {
    respond(request, status, "application/json", json_text.data(), json_text.size(), allow_origin);
}

void respond_error(WebKitURISchemeRequest* request, int status, const std::string& text, const std::string& allow_origin = {}) {
    respond_json(request, status, json_string(text), allow_origin);
}

// One admitted call's request, held until its answer. Released on the main thread only.
struct CallRequest {
    GObjectPtr<WebKitURISchemeRequest> request;
    std::string origin;
    GWeakRef view;

    CallRequest(WebKitURISchemeRequest* r, std::string o) : request(take_ref(r)), origin(std::move(o)) {
        g_weak_ref_init(&view, webkit_uri_scheme_request_get_web_view(r));
    }
    ~CallRequest() { g_weak_ref_clear(&view); }
    CallRequest(const CallRequest&) = delete;
    CallRequest& operator=(const CallRequest&) = delete;

    void finish(bool ok, const std::string& json_text) {
        if (!adopt_ref(static_cast<GObject*>(g_weak_ref_get(&view)))) {
            // The web view is gone: nobody waits for the answer.
            const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the web view has gone"));
            webkit_uri_scheme_request_finish_error(request.get(), error.get());
            return;
        }
        respond_json(request.get(), ok ? 200 : 400, json_text, origin);
    }
};

std::shared_ptr<CallRequest> hold_call_request(WebKitURISchemeRequest* request, std::string origin) {
    auto owned = std::make_unique<CallRequest>(request, std::move(origin));
    return std::shared_ptr<CallRequest>(owned.release(), [](CallRequest* held) {
        std::unique_ptr<CallRequest> owned(held);
        if (runtime::on_main_thread()) return;
        runtime::post_to_main([raw = owned.release()]() { std::unique_ptr<CallRequest> done(raw); });
    });
}

void dispatch(AppState& app, const std::shared_ptr<WindowState>& window, std::string command, Body body,
              std::shared_ptr<CallRequest> held) {
    std::string frame_origin = held->origin;
    auto responder = std::make_shared<Responder>([held = std::move(held)](bool ok, std::string json_text) mutable {
        if (runtime::on_main_thread()) {
            held->finish(ok, json_text);
            held.reset();
            return;
        }
        runtime::post_to_main([held = std::move(held), ok, json_text = std::move(json_text)]() { held->finish(ok, json_text); });
    });
    const bool builtin = command.starts_with("plugin:");
    Invoke call{command, std::move(body), Window(window), App(app.self.lock()), responder, std::move(frame_origin)};
    bool served = false;
    try {
        if (builtin) {
            served = serve_builtin_command(std::move(call));
        } else if (app.handler) {
            served = app.handler(std::move(call));
        }
    } catch (...) {
        responder->answer(false, json_string("the command failed"));
        return;
    }
    if (!served) responder->answer(false, json_string(not_found_text(command)));
}

// The JS string of a message's field as UTF-16 code units, read through the engine's C
// interface (the GLib one hands out UTF-8 only and is several times slower for a large body).
// Nullopt when the field is no string or longer than `max_units`; nothing is copied then.
std::optional<std::u16string> message_units(WebKitJavascriptResult* result, const char* field, std::size_t max_units) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    JSGlobalContextRef context = webkit_javascript_result_get_global_context(result);
    JSValueRef message = webkit_javascript_result_get_value(result);
#pragma GCC diagnostic pop
    if (!context || !message || !JSValueIsObject(context, message)) return std::nullopt;
    JSObjectRef object = JSValueToObject(context, message, nullptr);
    if (!object) return std::nullopt;
    JSStringRef name = JSStringCreateWithUTF8CString(field);
    JSValueRef value = JSObjectGetProperty(context, object, name, nullptr);
    JSStringRelease(name);
    if (!value || !JSValueIsString(context, value)) return std::nullopt;
    JSStringRef text = JSValueToStringCopy(context, value, nullptr);
    if (!text) return std::nullopt;
    std::optional<std::u16string> out;
    const std::size_t length = JSStringGetLength(text);
    const auto* units = reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(text));
    if (length <= max_units && (units || length == 0)) out.emplace(units ? units : u"", length);
    JSStringRelease(text);
    return out;
}

// A waiting body read for its request: raw bytes, or JSON through the strict reader.
std::optional<Body> read_body(WaitingBody& waiting) {
    std::optional<Body> body;
    switch (waiting.source) {
        case WaitingBody::Source::Unreadable:
            break;
        case WaitingBody::Source::Bytes:
            body.emplace(std::in_place_index<1>, std::move(waiting.bytes));
            break;
        case WaitingBody::Source::Descriptor:
            if (waiting.kind == 'b') {
                if (auto bytes = read_body_bytes(waiting.fd.get(), waiting.size)) body.emplace(std::in_place_index<1>, std::move(*bytes));
                break;
            }
            with_body_bytes(waiting.fd.get(), waiting.size, [&](std::string_view text) {
                if (auto parsed = read_json_body(text, MAX_BODY_DEPTH)) body.emplace(std::in_place_index<0>, std::move(*parsed));
            });
            break;
        case WaitingBody::Source::Message: {
            const std::u16string_view units(waiting.text);
            if (waiting.kind == '6') {
                if (auto bytes = bytes_from_base64(units)) body.emplace(std::in_place_index<1>, std::move(*bytes));
            } else if (waiting.kind == 'w') {
                if (auto bytes = bytes_from_code_units(units.data(), units.size())) body.emplace(std::in_place_index<1>, std::move(*bytes));
            } else if (auto text = utf8_from_code_units(units)) {
                if (auto parsed = read_json_body(*text, MAX_BODY_DEPTH)) body.emplace(std::in_place_index<0>, std::move(*parsed));
            }
            break;
        }
    }
    return body;
}

void release_body(WaitingBody& waiting) {
    waiting.fd.reset();
    if (waiting.expiry_source) g_source_remove(waiting.expiry_source);
    waiting.expiry_source = 0;
    std::u16string().swap(waiting.text);
    std::vector<std::uint8_t>().swap(waiting.bytes);
}

// Takes the waiting body of `id` out of the window: nullopt when none is there.
std::optional<WaitingBody> take_waiting(WindowState& window, const std::string& id) {
    const auto it = window.bodies.find(id);
    if (it == window.bodies.end()) return std::nullopt;
    WaitingBody waiting = std::move(it->second);
    window.bodies.erase(it);
    window.bodies_size -= waiting.size;
    if (waiting.expiry_source) g_source_remove(waiting.expiry_source);
    waiting.expiry_source = 0;
    return waiting;
}

// The body for a request from `origin` calling `command`: a body from the extension belongs to
// the frame that sent it, and any body to its command: dropped unless the request's agree.
std::optional<Body> body_for_request(WaitingBody& waiting, const std::string& origin, const std::string& command) {
    std::optional<Body> body;
    // A message names no frame: there only the command binds.
    const bool bound = waiting.command == command && (waiting.source == WaitingBody::Source::Message ||
                                                      waiting.source == WaitingBody::Source::Unreadable ||
                                                      waiting.origin == origin);
    if (bound) body = read_body(waiting);
    release_body(waiting);
    return body;
}

struct BodyExpiry {
    std::weak_ptr<WindowState> window;
    std::string id;
};

// Keeps a body for its request until it comes or the body's time is up, whichever is first.
void keep_body(const std::shared_ptr<WindowState>& window, const std::string& id, WaitingBody waiting) {
    window->bodies_size += waiting.size;
    auto expiry = std::make_unique<BodyExpiry>(BodyExpiry{window, id});
    waiting.expiry_source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, BODY_WAIT_MS,
        [](gpointer data) -> gboolean {
            auto* e = static_cast<BodyExpiry*>(data);
            auto w = e->window.lock();
            if (!w) return G_SOURCE_REMOVE;
            const auto it = w->bodies.find(e->id);
            if (it == w->bodies.end()) return G_SOURCE_REMOVE;
            it->second.expiry_source = 0;   // this source ends with this call
            auto waiting = take_waiting(*w, e->id);
            if (waiting) release_body(*waiting);
            return G_SOURCE_REMOVE;
        },
        expiry.release(), [](gpointer data) { std::unique_ptr<BodyExpiry> owned(static_cast<BodyExpiry*>(data)); });
    window->bodies.emplace(id, std::move(waiting));
}

// A body has come for `id`: a request waiting for it gets it now; otherwise it waits within the
// window's limits. What does not fit is refused (its request then gets the unreadable answer).
void body_arrived(const std::shared_ptr<WindowState>& window, const std::string& id, WaitingBody waiting) {
    const auto parked = window->parked.find(id);
    if (parked != window->parked.end()) {
        ParkedCall call = std::move(parked->second);
        window->parked.erase(parked);
        if (call.timeout_source) g_source_remove(call.timeout_source);
        call.resume(body_for_request(waiting, call.origin, call.command));
        return;
    }
    if (window->bodies.count(id) != 0) {
        // One body per id: a second one spoils both.
        if (auto first = take_waiting(*window, id)) release_body(*first);
        release_body(waiting);
        WaitingBody spoiled;
        keep_body(window, id, std::move(spoiled));
        return;
    }
    if (window->bodies.size() >= MAX_WAITING_BODIES) {
        release_body(waiting);
        return;
    }
    if (window->bodies_size + waiting.size > MAX_WAITING_BYTES) {
        release_body(waiting);
        waiting = WaitingBody();
    }
    keep_body(window, id, std::move(waiting));
}

// The caller counts as the shell's local content only when it is the local page at the top of
// one of the shell's windows: a local document inside a subframe is no local page.
bool view_shows_local(WebKitWebView* view) {
    const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && scheme_host(uri) == LOCAL_HOST;
}

bool admitted(AppState& app, const WindowState& window, const std::string& command, const std::string& origin) {
    const bool local = origin == LOCAL_ORIGIN && view_shows_local(window.view);
    const CallSite site{window.label, window.label, origin, local};
    return check_command(app.context.capabilities, command, site) != nullptr;
}

// A body from the web process extension: a sealed memfd and who sent it.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::string_view(name) != BODY_MESSAGE) return FALSE;
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    auto app = window ? window->app.lock() : nullptr;
    if (!window || !window->view || !app) return TRUE;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sssst)"))) return TRUE;
    const gchar *id_text = nullptr, *command = nullptr, *kind = nullptr, *origin = nullptr;
    guint64 length = 0;
    g_variant_get(params, "(&s&s&s&st)", &id_text, &command, &kind, &origin, &length);
    const std::string id(id_text);
    if (!valid_call_id(id) || !valid_body_kind(kind)) return TRUE;
    // The frame's origin decides before anything else: a frame the table refuses this command
    // leaves nothing behind (its descriptor is closed with the message).
    if (!admitted(*app, *window, command, origin)) return TRUE;

    WaitingBody waiting;
    waiting.kind = kind[0];
    waiting.origin = origin;
    waiting.command = command;
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (length <= MAX_BODY_BYTES && fds && g_unix_fd_list_get_length(fds) == 1) {
        base::UniqueFd fd(g_unix_fd_list_get(fds, 0, nullptr));   // our own duplicate
        if (fd && !body_descriptor_fault(fd.get(), length, MAX_BODY_BYTES)) {
            waiting.size = static_cast<std::size_t>(length);
            if (waiting.kind != 'b' || window->bodies_size + waiting.size > MAX_WAITING_BYTES) {
                waiting.source = WaitingBody::Source::Descriptor;
                waiting.fd = std::move(fd);
            } else if (auto bytes = read_body_bytes(fd.get(), length)) {
                // Raw bytes are read at once (their request is on its way meanwhile); JSON text
                // waits unparsed, since parsed it can take many times its size.
                waiting.source = WaitingBody::Source::Bytes;
                waiting.bytes = std::move(*bytes);
            } else {
                waiting.size = 0;
            }
        }
    }
    body_arrived(window, id, std::move(waiting));
    return TRUE;
}

// The slower road, when the extension is missing: a script message carries the body as text. It
// names no frame; what can be done is done: the text is kept unread and within the window's
// limits, a text over the limit is refused before it is copied, the window's top page must be
// admitted for the command, and the body serves only a request the check admits.
void on_body_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    auto app = window ? window->app.lock() : nullptr;
    if (!window || !window->view || !app) return;
    auto id16 = message_units(result, "id", 32);
    auto command16 = message_units(result, "cmd", 4096);
    if (!id16 || !command16) return;
    const auto id = utf8_from_code_units(*id16);
    const auto command = utf8_from_code_units(*command16);
    if (!id || !valid_call_id(*id) || !command) return;
    const gchar* top = webkit_web_view_get_uri(window->view);
    const std::string top_origin = top ? origin_of_address(top) : std::string();
    if (top_origin.empty() || !admitted(*app, *window, *command, top_origin)) return;

    WaitingBody waiting;
    waiting.command = *command;
    for (const auto& [field, kind] : {std::pair{"base64", '6'}, std::pair{"json", 'j'}, std::pair{"bytes", 'w'}}) {
        if (auto text = message_units(result, field, MAX_MESSAGE_UNITS)) {
            waiting.source = WaitingBody::Source::Message;
            waiting.kind = kind;
            waiting.text = std::move(*text);
            waiting.size = waiting.text.size() * sizeof(char16_t);
            break;
        }
    }
    body_arrived(window, *id, std::move(waiting));
}

void release_weak(gpointer data, GClosure*) { std::unique_ptr<std::weak_ptr<WindowState>> owned(static_cast<std::weak_ptr<WindowState>*>(data)); }

// Local content loads only at the top of a shell window and only when the shell asked for it:
// a page's own navigation there (top frame or subframe) is refused before it starts.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || scheme_host(uri) != LOCAL_HOST) return FALSE;
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    if (window && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && window->local_load_pending) {
        window->local_load_pending = false;
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void serve_local(WebKitURISchemeRequest* request, AppState& app) {
    // Only the document at the top of a shell window: a subframe's request (whatever its
    // origin) or one from a view that is no window of this shell gets nothing.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const gchar* top = view ? webkit_web_view_get_uri(view) : nullptr;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view top_document = top ? std::string_view(top) : std::string_view();
    top_document = top_document.substr(0, top_document.find('#'));
    if (!uri || !app.window_of_view(view) || top_document != uri) {
        const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                                  "local content loads at the top of a shell window only"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto page = local_page(app.context.assets, path ? path : "");
    if (!page) {
        const std::string text = "not found";
        respond(request, 404, "text/plain", text.data(), text.size(), {});
        return;
    }
    respond(request, 200, page->content_type.c_str(), page->bytes.data(), page->bytes.size(), {});
}

}  // namespace

void connect_bridge(WebKitUserContentManager* content, WebKitWebView* view, const std::shared_ptr<WindowState>& window) {
    auto app = window->app.lock();
    auto weak = std::make_unique<std::weak_ptr<WindowState>>(window);
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), weak.release(), release_weak, GConnectFlags(0));
    if (app && app->web_extension) {
        weak = std::make_unique<std::weak_ptr<WindowState>>(window);
        g_signal_connect_data(view, "user-message-received", G_CALLBACK(on_user_message), weak.release(), release_weak,
                              GConnectFlags(0));
        return;
    }
    const std::string channel(BODY_CHANNEL);
    webkit_user_content_manager_register_script_message_handler(content, channel.c_str());
    const std::string signal = "script-message-received::" + channel;
    weak = std::make_unique<std::weak_ptr<WindowState>>(window);
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_body_message), weak.release(), release_weak, GConnectFlags(0));
}

void note_shell_load(WindowState& window, const std::string& uri) {
    if (scheme_host(uri) == LOCAL_HOST) window.local_load_pending = true;
}

std::string find_web_extension_folder() {
    // Beside the file that holds the shell: the program in the build tree, the desktop module in
    // the installed library folder.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&find_web_extension_folder), &info) == 0 || !info.dli_fname) return {};
    std::string folder(info.dli_fname);
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    folder = folder.substr(0, slash) + "/" + std::string(WEB_EXTENSION_FOLDER);
    const std::string module = folder + "/" + std::string(WEB_EXTENSION_FILE);
    return access(module.c_str(), R_OK) == 0 ? folder : std::string();
}

void drop_pending_calls(WindowState& window) {
    auto bodies = std::move(window.bodies);
    window.bodies.clear();
    window.bodies_size = 0;
    for (auto& [id, waiting] : bodies) release_body(waiting);
    auto parked = std::move(window.parked);
    window.parked.clear();
    for (auto& [id, call] : parked) {
        if (call.timeout_source) g_source_remove(call.timeout_source);
        call.resume(std::nullopt);
    }
}

void handle_scheme_request(WebKitURISchemeRequest* request, AppState& app) {
    const char* uri_text = webkit_uri_scheme_request_get_uri(request);
    const std::string uri = uri_text ? uri_text : "";
    const char* method_text = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin_text = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    std::optional<std::string_view> origin;
    if (origin_text) origin = origin_text;

    const RequestShape shape{scheme_host(uri), method_text ? std::string_view(method_text) : std::string_view(), origin};
    // A refusal is readable by the page that made the request, and by nobody else.
    const std::string refused_for = origin_text ? origin_text : "";
    switch (classify_request(shape)) {
        case RequestKind::LocalContent:
            serve_local(request, app);
            return;
        case RequestKind::UnknownHost:
            respond_error(request, 404, "unknown address");
            return;
        case RequestKind::RefusedMethod:
            respond_error(request, 405,
                          shape.host == LOCAL_HOST ? "local content answers GET only" : "the command bridge answers POST only",
                          refused_for);
            return;
        case RequestKind::RefusedNoOrigin:
            respond_error(request, 403, "the command bridge answers calls that carry an Origin only", refused_for);
            return;
        case RequestKind::Call:
            break;
    }

    const std::string caller(*origin);
    auto window = app.window_of_view(webkit_uri_scheme_request_get_web_view(request));
    if (!window) {
        respond_error(request, 403, "the calling web view belongs to no window of this shell", caller);
        return;
    }
    // The name comes from the command header when there is one (a path cannot carry "." or "..":
    // URL rules fold them away), from the path otherwise.
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* named = headers ? soup_message_headers_get_one(headers, std::string(COMMAND_HEADER).c_str()) : nullptr;
    auto command = named ? percent_decode(named) : command_from_path(path ? path : "");
    if (!command) {
        respond_error(request, 400, "the call's command name is not percent-encoded text", caller);
        return;
    }
    const char* id_text = headers ? soup_message_headers_get_one(headers, std::string(CALL_ID_HEADER).c_str()) : nullptr;
    const std::string id = id_text && valid_call_id(id_text) ? id_text : "";

    // The check sees only what the engine reported, before anything of the body is looked at.
    if (!admitted(app, *window, *command, caller)) {
        if (!id.empty()) {
            if (auto waiting = take_waiting(*window, id)) release_body(*waiting);
        }
        respond_error(request, 403, not_allowed_text(*command), caller);
        return;
    }
    // A small JSON body came in a header: data only, nothing else reads it.
    const char* args_text = headers ? soup_message_headers_get_one(headers, std::string(ARGS_HEADER).c_str()) : nullptr;
    if (args_text) {
        if (!id.empty()) {
            if (auto waiting = take_waiting(*window, id)) release_body(*waiting);
        }
        auto text = percent_decode(args_text);
        auto parsed = text ? read_json_body(*text, MAX_BODY_DEPTH) : std::nullopt;
        if (!parsed) {
            respond_error(request, 400, UNREADABLE_BODY_TEXT, caller);
            return;
        }
        dispatch(app, window, std::move(*command), Body(std::in_place_index<0>, std::move(*parsed)),
                 hold_call_request(request, caller));
        return;
    }
    if (id.empty()) {
        respond_error(request, 400, "the call carries no body id: calls go through window.__LUMOR_SHELL__.core.invoke", caller);
        return;
    }

    if (auto waiting = take_waiting(*window, id)) {
        auto held = hold_call_request(request, caller);
        auto body = body_for_request(*waiting, caller, *command);
        if (!body) {
            held->finish(false, json_string(UNREADABLE_BODY_TEXT));
            return;
        }
        dispatch(app, window, std::move(*command), std::move(*body), std::move(held));
        return;
    }
    if (window->parked.count(id) != 0) {
        respond_error(request, 400, "a call with this id is already waiting", caller);
        return;
    }
    if (window->parked.size() >= MAX_PARKED_CALLS) {
        respond_error(request, 400, UNREADABLE_BODY_TEXT, caller);
        return;
    }
    // The body has not come yet: wait for it a little.
    auto held = hold_call_request(request, caller);
    AppState* app_ptr = &app;
    std::weak_ptr<WindowState> weak = window;
    ParkedCall parked;
    parked.origin = caller;
    parked.command = *command;
    parked.resume = [app_ptr, weak, command = std::move(*command), held](std::optional<Body> body) mutable {
        auto w = weak.lock();
        if (!w || !w->view) return;
        if (!body) {
            held->finish(false, json_string(UNREADABLE_BODY_TEXT));
            return;
        }
        dispatch(*app_ptr, w, std::move(command), std::move(*body), std::move(held));
    };
    struct Timeout {
        std::weak_ptr<WindowState> window;
        std::string id;
    };
    auto timeout = std::make_unique<Timeout>(Timeout{window, id});
    parked.timeout_source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, PARK_TIMEOUT_MS,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<Timeout*>(data);
            auto w = t->window.lock();
            if (!w) return G_SOURCE_REMOVE;
            const auto it = w->parked.find(t->id);
            if (it == w->parked.end()) return G_SOURCE_REMOVE;
            ParkedCall call = std::move(it->second);
            w->parked.erase(it);
            call.timeout_source = 0;
            call.resume(std::nullopt);
            return G_SOURCE_REMOVE;
        },
        timeout.release(), [](gpointer data) { std::unique_ptr<Timeout> owned(static_cast<Timeout*>(data)); });
    window->parked.emplace(id, std::move(parked));
}

}  // namespace lumor::shell
