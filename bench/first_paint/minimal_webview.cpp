// The floor of the start-up benchmark: the least a WebKitGTK program does to show one
// static page (a window, a web view, the page) and nothing of ours. The page is the file
// named by the first argument, else a few lines of its own. A WebDriver session may
// drive it, as the benchmark reads the page's first-paint mark that way. With
// "--no-acceleration" it paints on the processor, as the program does on a machine
// without a graphics device, so the benchmarks can show what that choice alone is worth.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"html(<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Page</title></head>
<body><h1>Une page</h1><p>Rien d'autre.</p>
<script>
document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(() => performance.mark('qv-first-paint')));
</script></body></html>)html";

GtkWidget* on_create_web_view(WebKitAutomationSession*, gpointer view) { return GTK_WIDGET(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_automation_allowed(context, TRUE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", TRUE, nullptr));
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 960);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const char* page = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (g_strcmp0(argv[i], "--no-acceleration") == 0) {
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    } else if (argv[i][0] != '-' && !page) {
      page = argv[i];
    }
  }
  if (page) {
    gchar* uri = g_filename_to_uri(page, nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
