/*
 * Answers a page's message, confirm and open calls by showing a dialog and passing the outcome to
 * the call's Reply. handle() picks the operation. Outside automation each one builds a GTK dialog
 * and returns at once, so the answer to confirm and open comes later from the dialog's "response"
 * signal. Under automation, message and confirm run as script dialogs in the calling window, and
 * open may be answered from a file. A Reply that must outlive its call is copied to the heap and
 * owned by the callback that uses it.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/os/glib_handles.h"
#include "platform/shell/facilities.h"

namespace lf::shell {

namespace {

// A missing or null argument reads as empty text, and any other non-string value is shown as its
// JSON, so a page that passes the number 42 gets "42" in the dialog.
std::string text_argument(const Json& args, const char* key) {
  if (!args.contains(key)) return {};
  const Json& value = args[key];
  return value.is_string() ? value.get<std::string>() : (value.is_null() ? std::string() : dump_compact(value));
}

// A null result is allowed: GTK then shows the dialog without a parent window.
GtkWindow* parent_of(ShellApp& app, const std::string& label) {
  ShellWindow* window = app.find_window(label);
  return window ? GTK_WINDOW(window->window) : nullptr;
}

// Under automation the dialogs are the web view's own script dialogs, run in a separate script
// world so the page's replaced alert and confirm are not involved; the driver sees and answers
// them like any page dialog.
void run_script_dialog(ShellWindow& window, const std::string& function, const std::string& text, Reply reply,
                       bool wants_answer) {
  // Dumping the text as JSON quotes and escapes it, so it stays one string argument: say "hi"
  // becomes alert("say \"hi\"").
  const std::string script = function + "(" + dump_compact(Json(text)) + ")";
  struct Pending {
    Reply reply;
    bool wants_answer;
  };
  // The evaluation ends after this function has returned, so the reply travels on the heap and the
  // completion callback takes ownership of it.
  auto* pending = new Pending{std::move(reply), wants_answer};
  webkit_web_view_evaluate_javascript(
      window.view, script.c_str(), static_cast<gssize>(script.size()), "lanternfly-dialogs", nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> waiting(static_cast<Pending*>(data));
        GErrorOwner error;
        GObjectOwner<JSCValue> value(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, out_param(error)));
        // A null value means that the script could not be evaluated, and error then holds the
        // reason.
        if (!value) {
          waiting->reply.fail(std::string("the dialog failed: ") + error_message_or(error, "unknown error"));
        } else if (waiting->wants_answer) {
          // The script's confirm() yields true for OK and false for Cancel, the same answer the
          // GTK version gives.
          waiting->reply.ok(Json(static_cast<bool>(jsc_value_to_boolean(value.get()))));
        }
      },
      pending);
  // A plain message is answered without waiting for its dismissal. Reading pending here relies on
  // the completion callback running later from the main loop, not inside the call above.
  if (!wants_answer) pending->reply.ok();
}

class DialogFacility final : public Facility {
 public:
  std::string_view name() const override { return "dialog"; }

  // Each branch returns straight after moving the call away, so the failure at the end still has
  // its reply and operation name.
  void handle(ShellApp& app, ShellCall call) override {
    if (call.operation == "message") return message(app, std::move(call));
    if (call.operation == "confirm") return confirm(app, std::move(call));
    if (call.operation == "open") return open(app, std::move(call));
    call.reply.fail("plugin dialog has no command " + call.operation);
  }

 private:
  static void message(ShellApp& app, ShellCall call) {
    const std::string text = text_argument(call.args, "message");
    ShellWindow* window = app.find_window(call.label);
    if (app.automation() && window) return run_script_dialog(*window, "alert", text, call.reply, false);
    // The page's text goes in as an argument to "%s", because GTK treats this parameter as a
    // printf format and a percent sign in the text would be misread.
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, call.label), GTK_DIALOG_DESTROY_WITH_PARENT,
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), app.context().identity.product_name.c_str());
    // The dialog is the handler's first argument, so gtk_widget_destroy can serve as the handler
    // itself; any response, closing the window included, removes the dialog.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
    // The page does not wait for the message to be dismissed.
    call.reply.ok();
  }

  static void confirm(ShellApp& app, ShellCall call) {
    const std::string text = text_argument(call.args, "message");
    ShellWindow* window = app.find_window(call.label);
    if (app.automation() && window) return run_script_dialog(*window, "confirm", text, call.reply, true);
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, call.label), GTK_DIALOG_DESTROY_WITH_PARENT,
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), app.context().identity.product_name.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // This copy belongs to the signal connection: the destroy notify passed below deletes it when
    // the handler goes away with the dialog.
    auto* reply = new Reply(call.reply);
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
          // Anything but OK counts as a refusal, so closing the dialog by its title bar answers
          // false, just as Cancel does.
          static_cast<Reply*>(data)->ok(Json(response == GTK_RESPONSE_OK));
          gtk_widget_destroy(GTK_WIDGET(self));
        }),
        reply, [](gpointer data, GClosure*) { delete static_cast<Reply*>(data); }, G_CONNECT_DEFAULT);
    gtk_widget_show(dialog);
  }

  // A GTK file chooser cannot be driven through WebDriver. Under automation only, the file named by
  // LANTERNFLY_AUTOMATION_PICK_FILE stands in for the user's choice: its first line is the chosen
  // path, and a missing or empty file is a cancelled picker. A normal run never looks at it.
  static bool answer_from_automation_setting(ShellApp& app, ShellCall& call) {
    // False means nothing has been answered and open() must go on to the GTK chooser; true means
    // the reply has been used.
    if (!app.automation()) return false;
    const char* setting = std::getenv("LANTERNFLY_AUTOMATION_PICK_FILE");
    if (!setting || !*setting) return false;
    std::ifstream in(setting);
    std::string chosen;
    // A file that cannot be opened leaves chosen empty, which becomes null below. Trailing blanks
    // and carriage returns are trimmed, so "/tmp/in \r" gives "/tmp/in", while leading spaces
    // stay.
    if (in) std::getline(in, chosen);
    while (!chosen.empty() && (chosen.back() == '\r' || chosen.back() == ' ')) chosen.pop_back();
    call.reply.ok(chosen.empty() ? Json(nullptr) : Json(chosen));
    return true;
  }

  static void open(ShellApp& app, ShellCall call) {
    if (answer_from_automation_setting(app, call)) return;
    // One flag decides both the chooser's mode and its default title; without it the page gets a
    // file picker.
    const bool directory = call.args.value("directory", false);
    std::string title = text_argument(call.args, "title");
    if (title.empty()) title = directory ? "Choose a folder" : "Choose a file";
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), parent_of(app, call.label),
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    const std::string start = text_argument(call.args, "defaultPath");
    if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    auto* reply = new Reply(call.reply);
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
          auto* answer = static_cast<Reply*>(data);
          // The name is read only for an accepted dialog and before the dialog is destroyed, since
          // the chooser holds the selection. It can still be null when the choice has no local
          // path, and the page then sees a cancelled picker.
          GTextOwner chosen(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))
                                                            : nullptr);
          answer->ok(chosen ? Json(std::string(chosen.get())) : Json(nullptr));
          gtk_widget_destroy(GTK_WIDGET(self));
        }),
        reply, [](gpointer data, GClosure*) { delete static_cast<Reply*>(data); }, G_CONNECT_DEFAULT);
    gtk_widget_show(dialog);
  }
};

}  // namespace

std::unique_ptr<Facility> make_dialog_facility() { return std::make_unique<DialogFacility>(); }

}  // namespace lf::shell
