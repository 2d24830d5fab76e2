#pragma once

#include <functional>

#include "core/thread_pool.h"

namespace lf::shell {

// Runs posted work on the GLib main context, i.e. on the GTK main thread between events. Safe to
// call from any thread; work posted after the loop has ended is never run.
class GlibMainThread final : public MainThread {
 public:
  void post(std::function<void()> work) override;
};

}  // namespace lf::shell
