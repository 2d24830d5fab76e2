/*
 * Queues each event for the main thread, keeping the object alive until its delivery runs.
 */
#include "platform/shell/shell_events.h"

#include <utility>

namespace lf::shell {

void ShellEvents::emit(std::string event, Json payload) {
  main_thread_.post([self = shared_from_this(), event = std::move(event), payload = std::move(payload)] {
    if (self->deliver_) self->deliver_(event, payload);
  });
}

}  // namespace lf::shell
