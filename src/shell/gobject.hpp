/*
 * Deleters that let std::unique_ptr release GLib resources: a GObject reference with
 * g_object_unref, GLib-allocated memory with g_free, and a GError with g_error_free.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace vorlane::shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

template <class T>
using GMemory = std::unique_ptr<T, GFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace vorlane::shell
