#include "platform/shell/glib_main_thread.h"

#include <glib.h>

#include <utility>

namespace lf::shell {

void GlibMainThread::post(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  // Always queued, never run inline, so a caller on the main thread sees the same order of events
  // as a worker does.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace lf::shell
