#pragma once
// Owned references to GLib objects (pango's layouts, contexts and fonts).
#include <glib-object.h>

#include <memory>

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;
