#pragma once

// The window shell: GTK windows holding one WebKit web view each, the application's URL scheme,
// the command bridge and the facilities the page reaches through it.

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_handler.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/os/glib_handles.h"
#include "core/thread_pool.h"
#include "platform/shell/rules/compiled_context.h"

namespace lf::shell {

class ShellApp;

// One answer to one bridge message. Copies share the answer; the first call wins, later calls are
// ignored, and a message whose last copy is dropped unanswered is answered with a failure. May be
// called from any thread: the answer is handed to WebKit on the main thread.
class Reply {
 public:
  Reply(WebKitScriptMessageReply* reply, JSCContext* context, MainThread& main_thread);
  void ok(Json value = nullptr) const;
  void fail(std::string text) const;     // a failure of the shell or a facility: text only
  void answer(CommandAnswer answer) const;  // a command's answer, a failure with its kind

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct ShellWindow {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// One call of a facility operation from a page.
struct ShellCall {
  std::string label;  // the sending window's label
  std::string operation;
  Json args;
  Reply reply;
};

// A shell facility ("plugin"): the operations of one name in "plugin:<name>|<operation>".
class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;
  // Answers through `call.reply`, now or later. Runs on the main thread.
  virtual void handle(ShellApp& app, ShellCall call) = 0;
  // The window's page is going away (closed, or navigated to a new document).
  virtual void page_gone(const std::string& label) { (void)label; }
};

// A facility registered for its name only: it has no page script and declines every command.
class EmptyFacility final : public Facility {
 public:
  explicit EmptyFacility(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void handle(ShellApp& app, ShellCall call) override;

 private:
  std::string name_;
};

struct WindowOptions {
  std::string url;  // one of the application's own pages
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool center = false;
};

using SetupHook = std::function<Status(ShellApp&)>;

// Collects what the application installs in the shell before it runs.
class ShellBuilder {
 public:
  ShellBuilder& facility(std::unique_ptr<Facility> facility);
  ShellBuilder& setup(SetupHook hook);
  // Receives every page command that names no facility; it must outlive run().
  ShellBuilder& command_handler(CommandHandler& handler);
  ShellBuilder& automation(bool enabled);

  // Creates the configured windows, calls the set-up hook and runs the event loop until the last
  // window closes. A failure to start is returned.
  Status run(CompiledContext context);

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupHook setup_;
  CommandHandler* command_handler_ = nullptr;
  bool automation_ = false;
};

class ShellApp {
 public:
  ShellApp(CompiledContext context, std::vector<std::unique_ptr<Facility>> facilities, CommandHandler* handler,
           bool automation);
  ~ShellApp();
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  Status start(const SetupHook& setup);

  MainThread& main_thread() { return *main_thread_; }
  bool automation() const { return automation_; }
  const CompiledContext& context() const { return context_; }

  ShellWindow* find_window(std::string_view label);
  std::vector<std::string> window_labels() const;
  // Creates a window showing `options.url`; an error when the label is taken or the URL is not one
  // of the application's pages.
  Result<ShellWindow*> create_window(const std::string& label, const WindowOptions& options);

  // Runs a script in the main world of a window's page; the result is ignored.
  void run_script(ShellWindow& window, const std::string& script);

  // Hands an http, https, mailto or tel address to the system's handler.
  Status open_url(const std::string& url);

  // Used by the C callbacks.
  void handle_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
  gboolean decide_policy(ShellWindow& window, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void window_destroyed(ShellWindow* window);
  void page_committed(ShellWindow& window);
  WebKitWebView* create_automation_view();

 private:
  struct WindowHandlers;
  ShellWindow* make_window(const std::string& label, const WindowOptions& options, bool load);

  CompiledContext context_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  CommandHandler* command_handler_;  // null: every page command is unknown
  bool automation_;
  std::unique_ptr<MainThread> main_thread_;
  std::string bridge_key_;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
  int automation_views_ = 0;
  GObjectOwner<WebKitWebContext> web_context_;  // released first, before the context its scheme handler reads
};

}  // namespace lf::shell
