#pragma once

#include "commands/command_api.h"
#include "core/thread_pool.h"
#include "platform/os/desktop_file_manager.h"
#include "platform/os/secret_service_credential_store.h"
#include "services/settings/settings_store.h"

namespace lf {

// The long-lived services of a real process (the application or the command-line tool), wired to
// this machine's desktop. Tests build their own context with fakes instead.
class OsServices {
 public:
  OsServices() = default;
  OsServices(const OsServices&) = delete;
  OsServices& operator=(const OsServices&) = delete;

  CommandContext context() {
    CommandContext context;
    context.runtime = &runtime_;
    context.file_manager = &file_manager_;
    context.settings = &settings_;
    context.credentials = &credentials_;
    return context;
  }

 private:
  DesktopFileManager file_manager_;
  SecretServiceCredentialStore credentials_;
  SharedSettingsStore settings_{credentials_};  // settings.json under the XDG configuration folder
  Runtime runtime_;  // last, so that its threads stop before the services they use go away
};

}  // namespace lf
