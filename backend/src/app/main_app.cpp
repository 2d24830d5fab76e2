// The application's process entry: prepares the process, installs the shell's facilities and the
// command dispatcher, assembles the compiled-in context and runs the window shell until the last
// window closes.
//
//   lanternfly [--automation]
//
// `--automation` lets WebKitWebDriver drive the application (end-to-end tests): the driver's
// session asks for the main window instead of the shell opening it.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <glib.h>

#include "app/dispatcher.h"
#include "app/os_services.h"
#include "platform/shell/embedded_assets.h"
#include "platform/shell/facilities.h"
#include "platform/shell/shell_app.h"
#include "platform/shell/shell_events.h"
#include "services/settings/settings_store.h"

namespace {

// Standard descriptors closed by the parent are reopened on the null device, so that a later
// open() never hands out 0, 1 or 2 and output meant for a log never lands in a user's file; a
// vanished reader of a pipe must not kill the process.
void prepare_process() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1) {
      const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
      }
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

// The compiled-in context is assembled on its own thread with an 8 MiB stack, joined before the
// shell starts.
std::optional<lf::shell::CompiledContext> assemble_context() {
  struct Job {
    std::optional<lf::shell::CompiledContext> context;
    bool failed = false;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* work = static_cast<Job*>(data);
        try {
          work->context = lf::shell::build_compiled_context(lf::shell::embedded_assets(), {});
        } catch (...) {
          work->failed = true;
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) return std::nullopt;
  return job.context;
}

// Shows and focuses the main window; never fails.
lf::Status setup_main_window(lf::shell::ShellApp& app) {
  if (lf::shell::ShellWindow* window = app.find_window("main")) {
    gtk_widget_show(window->window);
    gtk_window_present(GTK_WINDOW(window->window));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  prepare_process();
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    } else {
      std::fprintf(stderr, "lanternfly: unknown argument %s (usage: lanternfly [--automation])\n", argv[i]);
      return 2;
    }
  }

  // The page's key-value stores sit next to the settings file, in the configuration folder.
  lf::Result<std::filesystem::path> settings_file = lf::settings_file_path();
  if (!settings_file) {
    std::fprintf(stderr, "lanternfly: %s\n", lf::app_error_display(settings_file.error()).c_str());
    return 1;
  }

  // Outlives the services, whose threads announce the commands' writes through it.
  std::shared_ptr<lf::shell::ShellEvents> events = lf::shell::ShellEvents::create();
  lf::OsServices services;
  lf::Dispatcher dispatcher(services.context(), lf::all_command_bindings());
  dispatcher.announce_writes_to([events](const lf::WriteAnnouncement& announcement) {
    events->emit(announcement.event, lf::write_announcement_payload(announcement));
  });

  lf::shell::ShellBuilder builder;
  builder.automation(automation)
      .facility(std::make_unique<lf::shell::EmptyFacility>("webview-context-menu"))
      .setup(setup_main_window)
      .facility(lf::shell::make_opener_facility())
      .facility(lf::shell::make_dialog_facility())
      .facility(lf::shell::make_store_facility(settings_file->parent_path(), *services.context().settings))
      .facility(lf::shell::make_http_facility(*services.context().runtime))
      .facility(std::make_unique<lf::shell::EmptyFacility>("updater"))
      .facility(lf::shell::make_window_facility())
      .facility(lf::shell::make_webview_facility())
      .facility(lf::shell::make_event_facility(events))
      .command_handler(dispatcher);

  std::optional<lf::shell::CompiledContext> context = assemble_context();
  if (!context) {
    std::fprintf(stderr, "lanternfly: the compiled-in context failed during its creation\n");
    return 101;
  }

  lf::Status ran = builder.run(std::move(*context));
  if (!ran) {
    std::fprintf(stderr, "lanternfly: running the application failed: %s\n", lf::app_error_display(ran.error()).c_str());
    return 1;
  }
  return 0;
}
