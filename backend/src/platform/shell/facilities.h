#pragma once

#include <filesystem>
#include <memory>

#include "platform/shell/shell_app.h"

namespace lf {
class Runtime;
class SharedSettingsStore;
}

namespace lf::shell {

// "opener": open_url (http, https, mailto, tel) and open_path, through the system's handler.
std::unique_ptr<Facility> make_opener_facility();

// "dialog": message, confirm (answered when the user chooses) and open (the folder picker).
std::unique_ptr<Facility> make_dialog_facility();

// "store": key-value stores kept as JSON files in `folder`, one per file name; "settings.json" is
// the back end's shared settings store.
std::unique_ptr<Facility> make_store_facility(std::filesystem::path folder, SharedSettingsStore& settings);

// "http": fetch for the page, run with libcurl on `runtime`'s blocking threads.
std::unique_ptr<Facility> make_http_facility(Runtime& runtime);

// "window" (list, show, focus, un-minimise) and "webview" (create a window).
std::unique_ptr<Facility> make_window_facility();
std::unique_ptr<Facility> make_webview_facility();

class ShellEvents;

// "event": raise events to all windows or one, listen and stop listening; `outside`, when given,
// raises events from the back end to every window through it.
std::unique_ptr<Facility> make_event_facility(std::shared_ptr<ShellEvents> outside = nullptr);

}  // namespace lf::shell
