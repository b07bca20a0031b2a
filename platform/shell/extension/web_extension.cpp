// The shell's web process extension: the fast road for call bodies.
//
// In every frame it defines two functions that the global script interface calls:
// window.__lumorCallBody(id, command, kind, bytes) with a Uint8Array of raw bytes (kind "b"), and
// window.__lumorCallText(id, command, text) with the JSON text it wrote (sent as UTF-8, kind "j").
// The body is copied into a sealed memfd whose descriptor goes to the UI process as a user
// message, together with the calling frame's origin as this code reads it from an isolated script
// world, where no page script can reach the getter. The UI process checks the origin, the seals
// and the size before it reads anything.
//
// Any script of the frame can call the function; what it can send is bytes under its own origin.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gio/gunixfdlist.h>
#include <JavaScriptCore/JavaScript.h>
#include <emmintrin.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/base/unique_fd.hpp"
#include "platform/shell/extension/body_message.hpp"
#include "platform/shell/gtk/glib_ptr.hpp"

namespace {

using namespace lumor::shell;

WebKitScriptWorld* isolated_world = nullptr;

// What one frame's function knows: its page, its frame, and the main-world context it was made
// in, so that a function kept by a script after its document went away is refused.
struct Binding {
    GWeakRef page;
    GWeakRef frame;
    // The frame's main-world global when the function was made. The function keeps that global
    // alive, so the address names no other one while the function can be called.
    JSGlobalContextRef global = nullptr;
    // The document's origin, read at the first call: a document keeps its origin for its life.
    std::string origin;
};

// The frame's current main-world global.
JSGlobalContextRef main_global(WebKitFrame* frame) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return webkit_frame_get_javascript_global_context(frame);
#pragma GCC diagnostic pop
}

void free_binding(gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    g_weak_ref_clear(&binding->page);
    g_weak_ref_clear(&binding->frame);
    delete binding;
}

std::string string_of(JSCValue* value) {
    if (!value || !jsc_value_is_string(value)) return {};
    const GCharPtr text(jsc_value_to_string(value));
    return text ? text.get() : "";
}

// The document's own origin ("null" when opaque), read where the page cannot change the getter.
std::string frame_origin(WebKitFrame* frame) {
    const auto isolated = adopt_ref(webkit_frame_get_js_context_for_script_world(frame, isolated_world));
    if (!isolated) return {};
    std::string origin = string_of(adopt_ref(jsc_context_evaluate(isolated.get(), "self.origin", -1)).get());
    JSCException* exception = jsc_context_get_exception(isolated.get());
    if (exception) {
        jsc_context_clear_exception(isolated.get());
        origin.clear();
    }
    return origin;
}

// A sealed memfd holding `size` bytes; -1 with errno on failure.
int sealed_memfd(const void* data, std::size_t size, unsigned seals) {
    lumor::base::UniqueFd fd(memfd_create("lumor-body", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return -1;
    // Closes the descriptor and keeps the error of what failed.
    const auto fail = [&fd](int error) {
        fd.reset();
        errno = error;
        return -1;
    };
    if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return fail(errno);
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd.get(), p + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (seals != 0 && fcntl(fd.get(), F_ADD_SEALS, seals) != 0) return fail(errno);
    return fd.release();
}

void send_fd(WebKitWebPage* page, const BodyAnnouncement& body, int fd) {
    const auto fds = adopt_ref(g_unix_fd_list_new_from_array(&fd, fd < 0 ? 0 : 1));   // takes the descriptor
    // The parameters and the message are floating: the message sinks the one, sending the other.
    GVariant* params = g_variant_new("(sssst)", body.id.c_str(), body.command.c_str(), body.kind.c_str(),
                                     body.origin.c_str(), static_cast<guint64>(body.length));
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(std::string(BODY_MESSAGE).c_str(), params, fds.get());
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

// The checks every call of the function makes; fills `body` and `data`/`size`, or throws in the
// page and answers false.
bool take_call(Binding* binding, JSCValue* id, JSCValue* command, JSCValue* kind, JSCValue* bytes,
               GObjectPtr<WebKitWebPage>& page_out, BodyAnnouncement& body, const void** data, std::size_t* size) {
    JSCContext* current = jsc_context_get_current();
    auto page = adopt_ref(static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page)));
    const auto frame = adopt_ref(static_cast<WebKitFrame*>(g_weak_ref_get(&binding->frame)));
    const bool same_document = frame && binding->global && main_global(frame.get()) == binding->global;
    const char* refusal = nullptr;
    if (!page || !frame || !same_document) {
        refusal = "the body channel belongs to a document that is gone";
    } else if (!jsc_value_is_string(id) || !jsc_value_is_string(command) || !jsc_value_is_string(kind)) {
        refusal = "the body channel takes a call id, a command name and a kind";
    } else if (!jsc_value_is_typed_array(bytes) || jsc_value_typed_array_get_type(bytes) != JSC_TYPED_ARRAY_UINT8) {
        refusal = "the body channel takes a Uint8Array";
    }
    if (!refusal) {
        body.id = string_of(id);
        body.command = string_of(command);
        body.kind = string_of(kind);
        gsize length = 0;
        *data = jsc_value_typed_array_get_data(bytes, &length);
        *size = length;
        body.length = length;
        if (!valid_body_kind(body.kind)) {
            refusal = "the body channel's kind is \"j\" (JSON text) or \"b\" (bytes)";
        } else if (length > MAX_BODY_BYTES) {
            refusal = "the call's body is larger than the shell takes";
        } else {
            if (binding->origin.empty()) binding->origin = frame_origin(frame.get());
            body.origin = binding->origin;
            if (body.origin.empty()) refusal = "the calling frame's origin could not be read";
        }
    }
    if (refusal) {
        page.reset();
        if (current) jsc_context_throw(current, refusal);
        return false;
    }
    page_out = std::move(page);
    return true;
}

void call_body(JSCValue* id, JSCValue* command, JSCValue* kind, JSCValue* bytes, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    GObjectPtr<WebKitWebPage> page;
    BodyAnnouncement body;
    const void* bytes_data = nullptr;
    std::size_t size = 0;
    if (!take_call(binding, id, command, kind, bytes, page, body, &bytes_data, &size)) return;
    const int fd = sealed_memfd(bytes_data, size, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    if (fd < 0) {
        const std::string text = std::string("the call's body could not be handed over: ") + std::strerror(errno);
        page.reset();
        if (JSCContext* current = jsc_context_get_current()) jsc_context_throw(current, text.c_str());
        return;
    }
    send_fd(page.get(), body, fd);
}

// JSON text straight from the page's string: the engine's own UTF-8 writers are several times
// slower than this, and the text is written once, into the memfd itself.
constexpr std::size_t NOT_TEXT = static_cast<std::size_t>(-1);

// Writes UTF-16 text as UTF-8 into `out` (room for three bytes a unit); answers the length, or
// NOT_TEXT for a lone surrogate. Runs of ASCII go sixteen units at a time.
std::size_t write_utf8(const char16_t* units, std::size_t n, std::uint8_t* out) {
    std::uint8_t* const start = out;
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    while (i < n) {
        if (i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
            const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
                out += 16;
                i += 16;
                continue;
            }
        }
        unsigned cp = units[i];
        if (cp >= 0xDC00 && cp <= 0xDFFF) return NOT_TEXT;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= n || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return NOT_TEXT;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        if (cp < 0x80) {
            *out++ = static_cast<std::uint8_t>(cp);
        } else if (cp < 0x800) {
            *out++ = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
            *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out++ = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
            *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
            *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        }
        ++i;
    }
    return static_cast<std::size_t>(out - start);
}

// The UTF-8 form of `units` in a buffer kept for the next call (a fresh mapping of the memfd
// costs more than one more copy); nullptr for a lone surrogate.
thread_local std::vector<std::uint8_t> text_buffer;

const std::uint8_t* utf8_text(const char16_t* units, std::size_t n, std::size_t* size) {
    auto& buffer = text_buffer;
    if (buffer.size() < 3 * n) buffer.resize(3 * n);
    *size = write_utf8(units, n, buffer.data());
    return *size == NOT_TEXT ? nullptr : buffer.data();
}

std::string c_string(JSContextRef context, JSValueRef value) {
    if (!JSValueIsString(context, value)) return {};
    JSStringRef text = JSValueToStringCopy(context, value, nullptr);
    if (!text) return {};
    std::string out(JSStringGetMaximumUTF8CStringSize(text), '\0');
    out.resize(JSStringGetUTF8CString(text, out.data(), out.size()) - 1);
    JSStringRelease(text);
    return out;
}

JSValueRef refuse(JSContextRef context, JSValueRef* exception, const std::string& text) {
    JSStringRef message = JSStringCreateWithUTF8CString(text.c_str());
    JSValueRef argument = JSValueMakeString(context, message);
    JSStringRelease(message);
    if (exception) *exception = JSObjectMakeError(context, 1, &argument, nullptr);
    return JSValueMakeUndefined(context);
}

// window.__lumorCallText(id, command, text): a JSON text body.
JSValueRef call_text(JSContextRef context, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                     JSValueRef* exception) {
    auto* binding = static_cast<Binding*>(JSObjectGetPrivate(function));
    if (!binding) return refuse(context, exception, "the body channel is gone");
    const auto page = adopt_ref(static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page)));
    const auto frame = adopt_ref(static_cast<WebKitFrame*>(g_weak_ref_get(&binding->frame)));
    const bool same_document = frame && binding->global && main_global(frame.get()) == binding->global;
    std::string refusal;
    BodyAnnouncement body;
    JSStringRef text = nullptr;
    if (!page || !frame || !same_document) {
        refusal = "the body channel belongs to a document that is gone";
    } else if (argc < 3 || !JSValueIsString(context, argv[0]) || !JSValueIsString(context, argv[1]) ||
               !JSValueIsString(context, argv[2])) {
        refusal = "the text channel takes a call id, a command name and a text";
    } else {
        body.id = c_string(context, argv[0]);
        body.command = c_string(context, argv[1]);
        body.kind = "j";
        text = JSValueToStringCopy(context, argv[2], nullptr);
        const std::size_t n = text ? JSStringGetLength(text) : 0;
        const auto* units = text ? reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(text)) : nullptr;
        if (!text || (!units && n > 0)) {
            refusal = "the text could not be read";
        } else if (n > MAX_BODY_BYTES) {
            refusal = "the call's body is larger than the shell takes";
        } else {
            std::size_t size = 0;
            const std::uint8_t* utf8 = utf8_text(units, n, &size);
            if (!utf8) {
                refusal = "the call's body holds a lone surrogate, which is no Unicode text";
            } else if (size > MAX_BODY_BYTES) {
                refusal = "the call's body is larger than the shell takes";
            } else {
                body.length = size;
                if (binding->origin.empty()) binding->origin = frame_origin(frame.get());
                body.origin = binding->origin;
                const int fd = body.origin.empty()
                                   ? -1
                                   : sealed_memfd(utf8, size, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
                if (body.origin.empty()) {
                    refusal = "the calling frame's origin could not be read";
                } else if (fd < 0) {
                    refusal = std::string("the call's body could not be handed over: ") + std::strerror(errno);
                } else {
                    send_fd(page.get(), body, fd);
                }
            }
        }
    }
    if (text) JSStringRelease(text);
    // A large text does not keep its buffer alive.
    if (text_buffer.size() > 16u * 1024 * 1024) std::vector<std::uint8_t>().swap(text_buffer);
    if (!refusal.empty()) return refuse(context, exception, refusal);
    return JSValueMakeUndefined(context);
}

void finalize_text_binding(JSObjectRef object) {
    if (auto* binding = static_cast<Binding*>(JSObjectGetPrivate(object))) free_binding(binding);
}

JSClassRef text_class() {
    static JSClassRef made = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "LumorCallText";
        definition.callAsFunction = call_text;
        definition.finalize = finalize_text_binding;
        return JSClassCreate(&definition);
    }();
    return made;
}

#ifdef LUMOR_WEB_EXTENSION_TEST_HOOKS
// Tests only (this code is in the test build of the extension, never in the shipped one):
// window.__lumorTestBody(mode, id, command, kind, bytes) sends a descriptor that is wrong in the
// way `mode` says, with the frame's true origin.
void test_body(JSCValue* mode, JSCValue* id, JSCValue* command, JSCValue* kind, JSCValue* bytes, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    GObjectPtr<WebKitWebPage> page;
    BodyAnnouncement body;
    const void* bytes_data = nullptr;
    std::size_t size = 0;
    if (!take_call(binding, id, command, kind, bytes, page, body, &bytes_data, &size)) return;
    const std::string how = string_of(mode);
    const unsigned all = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    int fd = -1;
    if (how == "unsealed") {
        fd = sealed_memfd(bytes_data, size, 0);
    } else if (how == "no-write-seal") {
        fd = sealed_memfd(bytes_data, size, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    } else if (how == "shrink-after-send") {
        // Sealed against all but shrinking, and cut to nothing once it is on its way.
        fd = sealed_memfd(bytes_data, size, F_SEAL_GROW | F_SEAL_WRITE);
        const lumor::base::UniqueFd keep(fd >= 0 ? dup(fd) : -1);
        send_fd(page.get(), body, fd);
        if (keep && ftruncate(keep.get(), 0) != 0) g_warning("test hook: ftruncate failed");
        return;
    } else if (how == "longer") {
        fd = sealed_memfd(bytes_data, size, all);
        body.length = size + 1;
    } else if (how == "shorter") {
        fd = sealed_memfd(bytes_data, size, all);
        body.length = size > 0 ? size - 1 : 0;
    } else if (how == "huge") {
        fd = sealed_memfd(bytes_data, size, all);
        body.length = MAX_BODY_BYTES + 1;
    } else if (how == "no-fd") {
        fd = -1;
    } else if (how == "pipe") {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            lumor::base::UniqueFd write_end(ends[1]);   // only the read end is sent
            fd = ends[0];
        }
    } else if (how == "origin") {
        // Claims another origin: what a compromised web process could do, the limit of this road.
        fd = sealed_memfd(bytes_data, size, all);
        body.origin = "https://forged.example";
    } else {
        fd = sealed_memfd(bytes_data, size, all);
    }
    send_fd(page.get(), body, fd);
}
#endif

void define_function(JSCContext* context, Binding* binding, const char* name, GCallback callback, guint arguments) {
    GObjectPtr<JSCValue> function;
    if (arguments == 4) {
        function = adopt_ref(jsc_value_new_function(context, name, callback, binding, free_binding, G_TYPE_NONE, 4,
                                                    JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    } else {
        function = adopt_ref(jsc_value_new_function(context, name, callback, binding, free_binding, G_TYPE_NONE, 5,
                                                    JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                                    JSC_TYPE_VALUE));
    }
    const auto global = adopt_ref(jsc_context_get_global_object(context));
    // Not writable, not configurable: a page cannot put its own function in its place.
    jsc_value_object_define_property_data(global.get(), name, JSCValuePropertyFlags(0), function.get());
}

Binding* new_binding(WebKitWebPage* page, WebKitFrame* frame) {
    auto* binding = new Binding;
    g_weak_ref_init(&binding->page, page);
    g_weak_ref_init(&binding->frame, frame);
    binding->global = main_global(frame);
    return binding;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (world != webkit_script_world_get_default()) return;
    const auto context = adopt_ref(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    define_function(context.get(), new_binding(page, frame), std::string(BODY_FUNCTION).c_str(), G_CALLBACK(call_body), 4);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    JSGlobalContextRef global = webkit_frame_get_javascript_context_for_script_world(frame, world);
#pragma GCC diagnostic pop
    if (global) {
        JSObjectRef text_function = JSObjectMake(global, text_class(), new_binding(page, frame));
        JSStringRef name = JSStringCreateWithUTF8CString(std::string(TEXT_FUNCTION).c_str());
        JSObjectSetProperty(global, JSContextGetGlobalObject(global), name, text_function,
                            kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete | kJSPropertyAttributeDontEnum,
                            nullptr);
        JSStringRelease(name);
    }
#ifdef LUMOR_WEB_EXTENSION_TEST_HOOKS
    define_function(context.get(), new_binding(page, frame), "__lumorTestBody", G_CALLBACK(test_body), 5);
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_web_extension_initialize(WebKitWebExtension*) {
    isolated_world = webkit_script_world_new();
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
