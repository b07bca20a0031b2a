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
//   puts a small JSON body percent-encoded into a request header, and sends any other body over
//   the window's script message channel, tagged with a random call id that the request names in
//   a header; what a page posts in the request body is ignored.
// - A request can be finished later, from any task through the main thread, also after its
//   window has gone.
#include <JavaScriptCore/JavaScript.h>
#include <glib.h>

#include <cstring>

#include "platform/shell/bridge_rules.hpp"
#include "platform/shell/builtin_modules.hpp"
#include "platform/shell/local_content.hpp"
#include "platform/shell/responder.hpp"
#include "platform/shell/shell_internal.hpp"

namespace lumor::shell {

namespace {

// Bodies wait at most this long for their request, and a request this long for its body.
constexpr auto BODY_WAIT = std::chrono::seconds(30);
constexpr guint PARK_TIMEOUT_MS = 5000;
// Bounds of what one window may keep waiting (a page that posts bodies and never calls).
constexpr std::size_t MAX_WAITING_BODIES = 512;
constexpr std::size_t MAX_WAITING_BYTES = 512u * 1024 * 1024;
constexpr std::size_t MAX_PARKED_CALLS = 1024;
constexpr const char* UNREADABLE_BODY_TEXT =
    "the call's body did not arrive or could not be read (a JSON value nested at most 256 deep, or raw bytes)";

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
    GBytes* bytes = g_bytes_new(data, size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason_phrase(status));
    webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (!allow_origin.empty()) soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);   // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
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
        gpointer alive = g_weak_ref_get(&view);
        if (!alive) {
            // The web view is gone: nobody waits for the answer.
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the web view has gone");
            webkit_uri_scheme_request_finish_error(request.get(), error);
            g_error_free(error);
            return;
        }
        g_object_unref(alive);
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

// Calls `use` with the UTF-16 code units of a body message's text field, read through the
// engine's C interface: the GLib one hands out UTF-8 only and makes it several times slower than
// the rest of the call for a large body. Nullopt when the field is no string.
template <typename Use>
auto with_message_units(WebKitJavascriptResult* result, const char* field, Use use) -> decltype(use(std::u16string_view())) {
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
    const std::size_t length = JSStringGetLength(text);
    const auto* units = reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(text));
    decltype(use(std::u16string_view())) out;
    if (units || length == 0) out = use(std::u16string_view(units ? units : u"", length));
    JSStringRelease(text);
    return out;
}

std::optional<Body> body_from_message(WebKitJavascriptResult* result, JSCValue* message, std::string& id) {
    if (!message || !jsc_value_is_object(message)) return std::nullopt;
    JSCValue* id_value = jsc_value_object_get_property(message, "id");
    if (id_value && jsc_value_is_string(id_value)) {
        gchar* text = jsc_value_to_string(id_value);
        id = text ? text : "";
        g_free(text);
    }
    if (id_value) g_object_unref(id_value);
    if (!valid_call_id(id)) return std::nullopt;

    std::optional<Body> body;
    JSCValue* json = jsc_value_object_get_property(message, "json");
    JSCValue* bytes = jsc_value_object_get_property(message, "bytes");
    JSCValue* base64 = jsc_value_object_get_property(message, "base64");
    // Raw bytes come as base64 text, or from an engine without a base64 writer as text of one
    // windows-1252 character per byte.
    if (base64 && jsc_value_is_string(base64)) {
        auto decoded = with_message_units(result, "base64", [](std::u16string_view units) { return bytes_from_base64(units); });
        if (decoded) body.emplace(std::in_place_index<1>, std::move(*decoded));
    } else if (json && jsc_value_is_string(json)) {
        auto parsed = with_message_units(result, "json", [](std::u16string_view units) -> std::optional<Json> {
            const auto text = utf8_from_code_units(units);
            return text ? read_json_body(*text, MAX_BODY_DEPTH) : std::nullopt;
        });
        if (parsed) body.emplace(std::in_place_index<0>, std::move(*parsed));
    } else if (bytes && jsc_value_is_string(bytes)) {
        auto decoded = with_message_units(result, "bytes", [](std::u16string_view units) {
            return bytes_from_code_units(units.data(), units.size());
        });
        if (decoded) body.emplace(std::in_place_index<1>, std::move(*decoded));
    }
    if (json) g_object_unref(json);
    if (bytes) g_object_unref(bytes);
    if (base64) g_object_unref(base64);
    return body;
}

std::size_t body_size(const Body& body) {
    if (body.index() == 1) return std::get<1>(body).size();
    return 64;   // parsed JSON: counted by its text below
}

void forget_old_bodies(WindowState& window) {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = window.bodies.begin(); it != window.bodies.end();) {
        if (now - it->second.since > BODY_WAIT) {
            window.bodies_size -= it->second.size;
            it = window.bodies.erase(it);
        } else {
            ++it;
        }
    }
}

void on_body_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
    if (!window || !window->view) return;
    std::string id;
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    std::size_t text_size = 0;
    if (message && jsc_value_is_object(message)) {
        JSCValue* json = jsc_value_object_get_property(message, "json");
        if (json && jsc_value_is_string(json)) {
            JSCValue* length = jsc_value_object_get_property(json, "length");
            if (length) {
                text_size = static_cast<std::size_t>(jsc_value_to_double(length));
                g_object_unref(length);
            }
        }
        if (json) g_object_unref(json);
    }
    std::optional<Body> body = body_from_message(result, message, id);
    if (id.empty() || !valid_call_id(id)) return;

    // A request that came first waits for exactly this body.
    const auto parked = window->parked.find(id);
    if (parked != window->parked.end()) {
        ParkedCall call = std::move(parked->second);
        window->parked.erase(parked);
        if (call.timeout_source) g_source_remove(call.timeout_source);
        call.resume(std::move(body));
        return;
    }
    forget_old_bodies(*window);
    const std::size_t size = (body ? body_size(*body) : 0) + text_size;
    while (!window->bodies.empty() &&
           (window->bodies.size() >= MAX_WAITING_BODIES || window->bodies_size + size > MAX_WAITING_BYTES)) {
        auto oldest = window->bodies.begin();
        for (auto it = window->bodies.begin(); it != window->bodies.end(); ++it) {
            if (it->second.since < oldest->second.since) oldest = it;
        }
        window->bodies_size -= oldest->second.size;
        window->bodies.erase(oldest);
    }
    if (size > MAX_WAITING_BYTES) return;
    auto& slot = window->bodies[id];
    window->bodies_size -= slot.size;
    slot.body = std::move(body);
    slot.size = size;
    slot.since = std::chrono::steady_clock::now();
    window->bodies_size += size;
}

// Nullopt when no body came for the id; an inner nullopt when it came unreadable.
std::optional<std::optional<Body>> take_body(WindowState& window, const std::string& id) {
    const auto it = window.bodies.find(id);
    if (it == window.bodies.end()) return std::nullopt;
    std::optional<Body> body = std::move(it->second.body);
    window.bodies_size -= it->second.size;
    window.bodies.erase(it);
    return body;
}

void release_weak(gpointer data, GClosure*) { std::unique_ptr<std::weak_ptr<WindowState>> owned(static_cast<std::weak_ptr<WindowState>*>(data)); }

void serve_local(WebKitURISchemeRequest* request, AppState& app) {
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

void connect_body_channel(WebKitUserContentManager* content, const std::shared_ptr<WindowState>& window) {
    const std::string channel(BODY_CHANNEL);
    webkit_user_content_manager_register_script_message_handler(content, channel.c_str());
    const std::string signal = "script-message-received::" + channel;
    auto weak = std::make_unique<std::weak_ptr<WindowState>>(window);
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_body_message), weak.release(), release_weak, GConnectFlags(0));
}

void drop_pending_calls(WindowState& window) {
    window.bodies.clear();
    window.bodies_size = 0;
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
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto command = command_from_path(path ? path : "");
    if (!command) {
        respond_error(request, 400, "the call names no command", caller);
        return;
    }
    const char* id_text = headers ? soup_message_headers_get_one(headers, std::string(CALL_ID_HEADER).c_str()) : nullptr;
    const std::string id = id_text && valid_call_id(id_text) ? id_text : "";

    // The check sees only what the engine reported, before anything of the body is looked at.
    const bool local = caller == LOCAL_ORIGIN;
    const CallSite site{window->label, window->label, caller, local};
    if (!check_command(app.context.capabilities, *command, site)) {
        if (!id.empty()) take_body(*window, id);
        respond_error(request, 403, not_allowed_text(*command), caller);
        return;
    }
    // A small JSON body came in a header: data only, nothing else reads it.
    const char* args_text = headers ? soup_message_headers_get_one(headers, std::string(ARGS_HEADER).c_str()) : nullptr;
    if (args_text) {
        if (!id.empty()) take_body(*window, id);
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

    auto held = hold_call_request(request, caller);
    if (auto body = take_body(*window, id)) {
        if (!*body) {
            held->finish(false, json_string(UNREADABLE_BODY_TEXT));
            return;
        }
        dispatch(app, window, std::move(*command), std::move(**body), std::move(held));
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
    AppState* app_ptr = &app;
    std::weak_ptr<WindowState> weak = window;
    ParkedCall parked;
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
