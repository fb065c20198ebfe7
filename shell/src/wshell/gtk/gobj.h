// RAII holders for GLib and GObject values, so that no code path needs a
// naked unref or free.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace wshell::gtk {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference on an object that is borrowed.
template <class T>
GPtr<T> ref(T* object) {
    return GPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GErrorFree {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using CharPtr = std::unique_ptr<char, GFree>;

struct GBytesUnref {
    void operator()(GBytes* b) const {
        if (b) g_bytes_unref(b);
    }
};
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Passes ownership of a std::string's bytes to GLib without copying them.
inline GBytes* bytes_from(std::string&& s) {
    auto* owned = new std::string(std::move(s));
    return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

}  // namespace wshell::gtk
