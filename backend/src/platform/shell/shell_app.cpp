#include "platform/shell/shell_app.h"

#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

#include "core/hash.h"
#include "core/process.h"
#include "platform/shell/asset_scheme.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/glib_main_thread.h"
#include "platform/shell/rules/bridge_message.h"
#include "platform/shell/rules/page_policy.h"
#include "platform/shell/rules/permissions.h"
#include "platform/shell/webkit_handles.h"

namespace lf::shell {

// ---------------------------------------------------------------------------------------------
// Reply

// WebKit objects are only touched on the main thread: the state's references travel there by move
// (no count changes elsewhere), and a pending answer carries the state itself.
struct Reply::State : std::enable_shared_from_this<Reply::State> {
  State(WebKitScriptMessageReply* message_reply, JSCContext* script_context, MainThread& main)
      : reply(ScriptMessageReplyRef::share(message_reply)),
        context(GObjectRef<JSCContext>::share(script_context)),
        main_thread(&main) {}
  ~State() {
    // Runs wherever the last copy is dropped.
    const bool unanswered = !answered.exchange(true);
    main_thread->post([pending = std::move(reply), script_context = std::move(context), unanswered] {
      if (unanswered) {
        send_now(pending.get(), script_context.get(), shell_failure("the shell ended this call without an answer"));
      }
    });
  }
  // A failure of the shell itself carries no code: only a command's own failures have one.
  static Json shell_failure(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }
  void send(Json answer) {
    if (answered.exchange(true)) return;
    // The state, and with it the reply, stays alive until the posted answer has run.
    main_thread->post([self = shared_from_this(), answer = std::move(answer)] {
      send_now(self->reply.get(), self->context.get(), answer);
    });
  }
  static void send_now(WebKitScriptMessageReply* target, JSCContext* script_context, const Json& answer) {
    // The page reads the answer with JSON.parse, so any JSON value passes through unchanged.
    GObjectOwner<JSCValue> text(jsc_value_new_string(script_context, dump_compact(answer).c_str()));
    webkit_script_message_reply_return_value(target, text.get());
  }

  ScriptMessageReplyRef reply;
  GObjectRef<JSCContext> context;
  MainThread* main_thread;
  std::atomic<bool> answered{false};
};

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context, MainThread& main_thread)
    : state_(std::make_shared<State>(reply, context, main_thread)) {}

void Reply::ok(Json value) const { state_->send(Json{{"ok", true}, {"value", std::move(value)}}); }
void Reply::fail(std::string text) const { state_->send(State::shell_failure(std::move(text))); }
void Reply::answer(CommandAnswer answer) const { state_->send(command_answer_json(std::move(answer))); }

void EmptyFacility::handle(ShellApp&, ShellCall call) {
  call.reply.fail("plugin " + name_ + " has no command " + call.operation);
}

// ---------------------------------------------------------------------------------------------
// Builder

ShellBuilder& ShellBuilder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}
ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
ShellBuilder& ShellBuilder::command_handler(CommandHandler& handler) {
  command_handler_ = &handler;
  return *this;
}
ShellBuilder& ShellBuilder::automation(bool enabled) {
  automation_ = enabled;
  return *this;
}

Status ShellBuilder::run(CompiledContext context) {
  g_set_prgname(context.identity.package_name.c_str());
  g_set_application_name(context.identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return AppError::message("cannot open the display");
  ShellApp app(std::move(context), std::move(facilities_), command_handler_, automation_);
  TRY(app.start(setup_));
  gtk_main();
  return {};
}

// ---------------------------------------------------------------------------------------------
// C callbacks

namespace {

void on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data);

struct CallbackTarget {
  ShellApp* app;
  ShellWindow* window;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* target = static_cast<CallbackTarget*>(data);
  return target->app->decide_policy(*target->window, decision, type);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* target = static_cast<CallbackTarget*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) target->app->page_committed(*target->window);
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* target = static_cast<CallbackTarget*>(data);
  gtk_widget_destroy(target->window->window);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* target = static_cast<CallbackTarget*>(data);
  target->app->window_destroyed(target->window);
}

void on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* target = static_cast<CallbackTarget*>(data);
  target->app->handle_message(*target->window, value, reply);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<ShellApp*>(data)->create_automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<ShellApp*>(data);
  ApplicationInfoOwner info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), app->context().identity.package_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  (void)std::sscanf(app->context().identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
}

std::string folder_under(const char* base, const std::string& identifier) {
  GTextOwner path(g_build_filename(base, identifier.c_str(), nullptr));
  return std::string(path.get());
}

}  // namespace

// Owns the callback targets of one window; freed with the window.
struct ShellApp::WindowHandlers {
  CallbackTarget target;
};

// ---------------------------------------------------------------------------------------------
// ShellApp

ShellApp::ShellApp(CompiledContext context, std::vector<std::unique_ptr<Facility>> facilities, CommandHandler* handler,
                   bool automation)
    : context_(std::move(context)),
      facilities_(std::move(facilities)),
      command_handler_(handler),
      automation_(automation),
      main_thread_(std::make_unique<GlibMainThread>()),
      bridge_key_(uuid_v4() + uuid_v4()) {}

ShellApp::~ShellApp() = default;

Status ShellApp::start(const SetupHook& setup) {
  // The web view's storage (local storage, caches) persists under the application's identifier.
  const std::string data_dir = folder_under(g_get_user_data_dir(), context_.identity.identifier);
  const std::string cache_dir = folder_under(g_get_user_cache_dir(), context_.identity.identifier);
  GObjectOwner<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  WebKitWebContext* web_context = web_context_.get();
  // One local page per window, served from the executable: no back-and-forward page cache and the
  // smallest memory cache for resources it has already parsed.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve_asset_request, &context_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());

  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  } else {
    // Under automation the driver's session asks for the windows; otherwise they open now.
    for (const WindowConfig& config : context_.windows) {
      WindowOptions options;
      options.url = std::string(kAppOrigin) + "/" + config.page;
      options.title = config.title;
      options.width = config.width;
      options.height = config.height;
      options.min_width = config.min_width;
      options.min_height = config.min_height;
      TRY(create_window(config.label, options));
    }
  }
  if (setup) TRY(setup(*this));
  return {};
}

ShellWindow* ShellApp::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ShellApp::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

Result<ShellWindow*> ShellApp::create_window(const std::string& label, const WindowOptions& options) {
  if (label.empty()) return AppError::message("a window label must not be empty");
  if (windows_.count(label)) return AppError::message("a window with label `" + label + "` already exists");
  if (!is_app_url(options.url)) {
    return AppError::message("a window may only show the application's own pages, not " + options.url);
  }
  return make_window(label, options, true);
}

WebKitWebView* ShellApp::create_automation_view() {
  // The driver's first window is the main window; later ones get labels no permission set names.
  std::string label = "main";
  if (windows_.count(label)) label = "automation-" + std::to_string(++automation_views_);
  const WindowConfig* config = nullptr;
  for (const WindowConfig& candidate : context_.windows) {
    if (candidate.label == "main") config = &candidate;
  }
  WindowOptions options;
  options.url = std::string(kAppPage);
  if (config) {
    options.title = config->title;
    options.width = config->width;
    options.height = config->height;
    options.min_width = config->min_width;
    options.min_height = config->min_height;
  }
  ShellWindow* window = make_window(label, options, true);
  return window->view;
}

ShellWindow* ShellApp::make_window(const std::string& label, const WindowOptions& options, bool load) {
  auto owned = std::make_unique<ShellWindow>();
  ShellWindow* window = owned.get();
  window->label = label;
  auto* handlers = new WindowHandlers{{this, window}};

  // One content manager per view, so each message names the window that sent it.
  GObjectOwner<WebKitUserContentManager> content(webkit_user_content_manager_new());
  const std::string page_pattern = std::string(kAppOrigin) + "/*";
  const gchar* allow_list[] = {page_pattern.c_str(), nullptr};
  const std::string script = bridge_script(bridge_key_, label);
  UserScriptOwner user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                                     nullptr));
  webkit_user_content_manager_add_script(content.get(), user_script.get());
  g_signal_connect(content.get(), "script-message-with-reply-received::lanternfly", G_CALLBACK(on_script_message),
                   &handlers->target);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "lanternfly", nullptr);

  // The view takes its own reference of the content manager.
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                              "user-content-manager", content.get(), "is-controlled-by-automation",
                                              automation_ ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (automation_) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // WebKit's compositor keeps tiled backing stores and their painting buffers in the web process,
  // some 50 MB per window painting on the CPU, for pages with no layer that gains from it: the
  // views paint directly instead. Under automation the compositor stays: the driver's screenshots
  // of a directly painted view never return in some states, a window whose overflow is hidden (or
  // clipped) while the page is taller than it (every modal dialog hides the body's overflow), and
  // others with nothing hidden at all (a project's list of books after a run). The page paints the
  // same either way. A benchmark that takes no screenshots sets LANTERNFLY_AUTOMATION_DIRECT_PAINT=1
  // to time the paint path users run.
  const char* direct_paint = std::getenv("LANTERNFLY_AUTOMATION_DIRECT_PAINT");
  if (!automation_ || (direct_paint != nullptr && std::string_view(direct_paint) == "1")) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window->window);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_default_size(gtk_window, static_cast<int>(options.width), static_cast<int>(options.height));
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(options.min_width);
    geometry.min_height = static_cast<int>(options.min_height);
    gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (options.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));

  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), &handlers->target);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), &handlers->target);
  // A page's window.close() reaches the shell as this signal; pages may not close windows, so only
  // the driver's Close Window is honoured (the user closes windows through the window manager).
  if (automation_) g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), &handlers->target);
  g_signal_connect_data(window->window, "destroy", G_CALLBACK(on_window_destroy), handlers,
                        [](gpointer data, GClosure*) { delete static_cast<WindowHandlers*>(data); },
                        G_CONNECT_DEFAULT);

  windows_.emplace(label, std::move(owned));
  gtk_widget_show_all(window->window);
  if (load) webkit_web_view_load_uri(window->view, options.url.c_str());
  return window;
}

void ShellApp::window_destroyed(ShellWindow* window) {
  const std::string label = window->label;
  for (auto& facility : facilities_) facility->page_gone(label);
  windows_.erase(label);
  // Closing the last window ends the process.
  if (windows_.empty()) gtk_main_quit();
}

void ShellApp::page_committed(ShellWindow& window) {
  for (auto& facility : facilities_) facility->page_gone(window.label);
}

void ShellApp::run_script(ShellWindow& window, const std::string& script) {
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

Status ShellApp::open_url(const std::string& url) {
  if (!is_external_scheme(url_scheme(url))) {
    return AppError::message("the opener only opens http, https, mailto and tel addresses, not " + url);
  }
  ProcessSpec spec;
  spec.argv = {"xdg-open", url};
  return spawn_detached(spec);
}

gboolean ShellApp::decide_policy(ShellWindow& window, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  NavigationRequest facts;
  facts.url = webkit_uri_request_get_uri(request);
  facts.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  facts.link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  facts.mouse_button = webkit_navigation_action_get_mouse_button(action);
  const unsigned modifiers = webkit_navigation_action_get_modifiers(action);
  facts.ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
  facts.shift = (modifiers & GDK_SHIFT_MASK) != 0;
  facts.alt = (modifiers & GDK_MOD1_MASK) != 0;
  facts.meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;
  facts.automation = automation_;

  switch (decide_navigation(facts)) {
    case NavigationDecision::Allow:
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationDecision::OpenExternally:
      webkit_policy_decision_ignore(decision);
      if (Status opened = open_url(facts.url); !opened) {
        std::fprintf(stderr, "lanternfly: cannot open %s: %s\n", facts.url.c_str(),
                     app_error_display(opened.error()).c_str());
      }
      return TRUE;
    case NavigationDecision::Block:
      webkit_policy_decision_ignore(decision);
      std::fprintf(stderr, "lanternfly: window %s refused to navigate to %s\n", window.label.c_str(),
                   facts.url.c_str());
      return TRUE;
  }
  return FALSE;
}

void ShellApp::handle_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* message_reply) {
  Reply reply(message_reply, jsc_value_get_context(value), *main_thread_);
  // Only the application's own pages reach the bridge; a message from any other page, or without
  // this run's key, is refused before it is read.
  const gchar* uri = webkit_web_view_get_uri(window.view);
  if (!uri || !is_app_url(uri) || !jsc_value_is_string(value)) {
    reply.fail("bridge message refused: the sender is not the application's page");
    return;
  }
  GTextOwner text(jsc_value_to_string(value));
  Result<BridgeMessage> message = parse_bridge_message(text.get(), bridge_key_);
  if (!message) {
    reply.fail(message.error().detail);
    return;
  }
  try {
    if (auto shell_command = parse_shell_command(message->command)) {
      Facility* facility = nullptr;
      for (auto& candidate : facilities_) {
        if (candidate->name() == shell_command->facility) facility = candidate.get();
      }
      if (!facility) {
        reply.fail("plugin " + shell_command->facility + " not found");
        return;
      }
      if (!shell_command_allowed(window.label, shell_command->facility, shell_command->operation)) {
        reply.answer(CommandAnswer::failure(
            AppError::unauthorised(permission_error(window.label, shell_command->facility, shell_command->operation))));
        return;
      }
      facility->handle(*this, ShellCall{window.label, shell_command->operation, std::move(message->args), reply});
      return;
    }
    IncomingCommand command;
    command.name = message->command;
    command.payload = std::move(message->args);
    command.respond = [reply](CommandAnswer answer) { reply.answer(std::move(answer)); };
    if (!command_handler_ || !command_handler_->invoke_handler(std::move(command))) {
      reply.fail(command_not_found_text(message->command));
    }
  } catch (const std::exception& error) {
    reply.fail(std::string("the shell failed to handle ") + message->command + ": " + error.what());
  }
}

}  // namespace lf::shell
