/*
 * Serves two facilities to pages: one lists the windows and brings a labelled one forward, the
 * other creates a window from an options object. Both read the label from the call's arguments,
 * act through the shell app's windows and send failures back as reply text.
 */
#include <string>

#include "platform/shell/facilities.h"

namespace lf::shell {

namespace {

Result<std::string> label_argument(const Json& args) {
  if (!args.contains("label") || !args["label"].is_string()) return AppError::message("a window label is required");
  return args["label"].get<std::string>();
}

// Queries and the three actions that bring a window forward. Closing, hiding, moving and resizing
// are not operations of this facility: pages cannot do them.
class WindowFacility final : public Facility {
 public:
  std::string_view name() const override { return "window"; }

  void handle(ShellApp& app, ShellCall call) override {
    // Comes first because it is the one operation that needs no label.
    if (call.operation == "list") {
      Json labels = Json::array();
      for (const std::string& label : app.window_labels()) labels.push_back(label);
      return call.reply.ok(std::move(labels));
    }
    Result<std::string> label = label_argument(call.args);
    if (!label) return call.reply.fail(label.error().detail);
    // The window is looked up before the operation name is judged, so an unknown operation on an
    // unknown label reports the missing window.
    ShellWindow* window = app.find_window(*label);
    if (!window) return call.reply.fail("window not found: " + *label);
    GtkWindow* gtk_window = GTK_WINDOW(window->window);
    if (call.operation == "show") {
      gtk_widget_show(window->window);
    } else if (call.operation == "focus") {
      gtk_window_present(gtk_window);
    } else if (call.operation == "unminimize") {
      gtk_window_deiconify(gtk_window);
    } else {
      return call.reply.fail("plugin window has no command " + call.operation);
    }
    // The GTK calls above return nothing, so this answer means the action was requested, not that
    // the window manager carried it out.
    call.reply.ok();
  }
};

// An absent or null option takes the fallback. For width, null gives 800 and 0 stays 0, while -1
// or the string "800" is an error.
Result<double> number_option(const Json& options, const char* key, double fallback) {
  if (!options.contains(key) || options[key].is_null()) return fallback;
  if (!options[key].is_number() || options[key].get<double>() < 0) {
    return AppError::message(std::string("window option ") + key + " must be a non-negative number");
  }
  return options[key].get<double>();
}

class WebviewFacility final : public Facility {
 public:
  std::string_view name() const override { return "webview"; }

  void handle(ShellApp& app, ShellCall call) override {
    if (call.operation != "create_webview_window") {
      return call.reply.fail("plugin webview has no command " + call.operation);
    }
    Result<std::string> label = label_argument(call.args);
    if (!label) return call.reply.fail(label.error().detail);
    // The label check has already succeeded, so the arguments are known to be an object here.
    const Json options = call.args.value("options", Json::object());
    if (!options.is_object()) return call.reply.fail("window options must be an object");
    WindowOptions window;
    window.url = options.value("url", std::string());
    window.title = options.value("title", std::string());
    window.center = options.value("center", false);
    auto width = number_option(options, "width", 800);
    auto height = number_option(options, "height", 600);
    auto min_width = number_option(options, "minWidth", 0);
    auto min_height = number_option(options, "minHeight", 0);
    // All four results are checked before any is dereferenced below; the first bad one in this
    // order is the one reported.
    for (const auto* value : {&width, &height, &min_width, &min_height}) {
      if (!*value) return call.reply.fail(value->error().detail);
    }
    window.width = *width;
    window.height = *height;
    window.min_width = *min_width;
    window.min_height = *min_height;
    // The url is not checked here: an absent one arrives as an empty string, and create_window
    // decides whether to accept it.
    Result<ShellWindow*> created = app.create_window(*label, window);
    if (!created) return call.reply.fail(created.error().detail);
    call.reply.ok();
  }
};

}  // namespace

std::unique_ptr<Facility> make_window_facility() { return std::make_unique<WindowFacility>(); }
std::unique_ptr<Facility> make_webview_facility() { return std::make_unique<WebviewFacility>(); }

}  // namespace lf::shell
