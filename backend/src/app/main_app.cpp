// The application's process entry. The window shell is not wired in yet: the process prepares its
// services and command dispatcher and reports what it can answer.

#include <cstdio>

#include "app/dispatcher.h"
#include "platform/os/os_services.h"

int main() {
  lf::OsServices services;
  lf::Dispatcher dispatcher(services.context(), lf::all_command_bindings());
  std::printf("Lanternfly: %zu commands ready; the application window is not available in this build.\n",
              dispatcher.registered_names().size());
  return 0;
}
