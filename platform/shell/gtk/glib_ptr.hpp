// Owners of GLib's reference-counted and allocated things: one reference (or allocation) each,
// dropped with the holder. Plain GLib only, so the web process extension can use them too.
#pragma once

#include <glib-object.h>

#include <memory>

namespace lumor::shell {

// Calls `Free` on a non-null pointer.
template <auto Free>
struct GLibFree {
    template <class T>
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
template <class T, auto Free>
using GLibPtr = std::unique_ptr<T, GLibFree<Free>>;

template <class T>
using GObjectPtr = GLibPtr<T, g_object_unref>;
using GBytesPtr = GLibPtr<GBytes, g_bytes_unref>;
using GErrorPtr = GLibPtr<GError, g_error_free>;
using GCharPtr = GLibPtr<gchar, g_free>;
using GStrvPtr = GLibPtr<gchar*, g_strfreev>;

// Holds a reference the caller was given.
template <class T>
GObjectPtr<T> adopt_ref(T* object) {
    return GObjectPtr<T>(object);
}
// Takes a reference of its own.
template <class T>
GObjectPtr<T> take_ref(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr<T>(object);
}

}  // namespace lumor::shell
