#pragma once

// The owners of GLib's C objects, for the code that speaks to GLib, GTK, WebKit and libsecret.

#include <glib-object.h>

#include <utility>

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

// One handler connected to a GObject's signal, disconnected when this goes away, so that the handler
// never runs for an owner that is gone, whatever the order in which the owner and the object go. It
// keeps a reference to the object until then.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data)
        : instance_(GObjectPtr<GObject>::borrow(G_OBJECT(instance))),
          id_(g_signal_connect(instance, signal, handler, data)) {}
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            instance_ = std::move(other.instance_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_ && id_ != 0 && g_signal_handler_is_connected(instance_.get(), id_)) {
            g_signal_handler_disconnect(instance_.get(), id_);
        }
        id_ = 0;
        instance_.reset();
    }

private:
    GObjectPtr<GObject> instance_;
    gulong id_ = 0;
};

// A GLib event source (a Unix signal watch, a timeout), removed when this goes away.
inline void remove_source(guint id) { g_source_remove(id); }
using SourceId = Handle<guint, remove_source, 0U>;

}  // namespace vorlane
