#include "framework/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qv::framework {

int run_single_window(const WindowDescription& description) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), description.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), description.width, description.height);
  GtkWidget* view = webkit_web_view_new();
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), description.html.c_str(), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace qv::framework
