#pragma once

// The owners of GLib's C objects, for the code that speaks to GLib, GTK, WebKit and libsecret.

#include <glib-object.h>

#include "support/handle.hpp"

namespace vorlane {

namespace glib_release {
inline void free_memory(gpointer memory) { g_free(memory); }
inline void free_error(GError* error) { g_error_free(error); }
inline void free_key_file(GKeyFile* file) { g_key_file_free(file); }
inline void free_strv(gchar** strings) { g_strfreev(strings); }
inline gpointer ref_object(gpointer object) { return g_object_ref(object); }
inline void unref_object(gpointer object) { g_object_unref(object); }
}  // namespace glib_release

// Memory from g_malloc (a text that GLib hands over).
template <class T>
using GMemory = Handle<T*, glib_release::free_memory>;
using GText = GMemory<gchar>;
using GStrings = Handle<gchar**, glib_release::free_strv>;
using GErrorPtr = Handle<GError*, glib_release::free_error>;
using GKeyFilePtr = Handle<GKeyFile*, glib_release::free_key_file>;

// A reference to a GObject (GTK widgets, WebKit objects, streams, ...).
template <class T>
using GObjectPtr = SharedHandle<T, glib_release::ref_object, glib_release::unref_object>;

}  // namespace vorlane
