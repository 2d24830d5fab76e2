// The yardstick: a bare WebKitGTK window on a static page, started the way the application is
// (directly, or by WebKitWebDriver with --automation). Usage: bare_window [--automation] URL
#include <string.h>
#include <webkit2/webkit2.h>

// Opens one 1280x800 window on the given URL at once, or, with --automation, opens none until an
// automation session asks for a view. Both ways go through open_window, which reads the two
// globals main sets from the arguments. Closing the view destroys its window, and a destroyed
// window ends the main loop and so the process.
static const char* page_url;
static gboolean automation;

static void on_destroy(GtkWidget* widget, gpointer data) { gtk_main_quit(); }

static void on_close(WebKitWebView* view, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

static WebKitWebView* open_window(WebKitWebContext* context) {
  // Both properties can be set only at construction, hence g_object_new; a view handed to an
  // automation session must be marked as controlled by it.
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "is-controlled-by-automation", automation, NULL));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  g_signal_connect(view, "close", G_CALLBACK(on_close), window);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, page_url);
  return view;
}

static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer context) {
  return open_window(WEBKIT_WEB_CONTEXT(context));
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-window");
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference, so the local one is released here.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), context);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; i++) {
    // With several URLs the last one wins; the pointer into argv stays valid until exit, so no
    // copy is needed.
    if (strcmp(argv[i], "--automation") == 0) automation = TRUE;
    else page_url = argv[i];
  }
  if (!page_url) return 2;
  WebKitWebContext* context = webkit_web_context_new();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  } else {
    open_window(context);
  }
  gtk_main();
  return 0;
}
