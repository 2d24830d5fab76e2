#pragma once

#include <glib-object.h>

#include "core/c_owner.h"

namespace lf {

// Owners of GLib's allocations: an error, a string it handed over, one reference of a GObject.
using GErrorOwner = COwner<GError, g_error_free>;
using GTextOwner = COwner<gchar, g_free>;
template <typename T>
using GObjectOwner = COwner<T, g_object_unref>;

// A GObject reference that can be copied (each copy holds a reference of its own).
template <typename T>
using GObjectRef = CRef<T, g_object_ref, g_object_unref>;

// The error's message, or `fallback` when there is none.
inline const char* error_message_or(const GErrorOwner& error, const char* fallback) {
  return error && error->message ? error->message : fallback;
}

}  // namespace lf
