#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/json.h"
#include "platform/shell/glib_main_thread.h"

namespace lf::shell {

// Raises shell events from outside the pages (the back end announcing a write), from any thread,
// to every window that listens, as a page's "emit" does. Delivery happens on the main thread, after
// what was posted there before (a command's answer among it); an event raised while no event
// facility serves pages is dropped.
class ShellEvents : public std::enable_shared_from_this<ShellEvents> {
 public:
  using Deliver = std::function<void(const std::string& event, const Json& payload)>;

  static std::shared_ptr<ShellEvents> create() { return std::shared_ptr<ShellEvents>(new ShellEvents()); }

  void emit(std::string event, Json payload);

  // Set and cleared by the event facility, on the main thread, where every delivery runs too.
  void serve(Deliver deliver) { deliver_ = std::move(deliver); }
  void stop_serving() { deliver_ = nullptr; }

 private:
  ShellEvents() = default;
  Deliver deliver_;
  GlibMainThread main_thread_;
};

}  // namespace lf::shell
