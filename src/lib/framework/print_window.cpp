#include "framework/print_window.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/channel.hpp"

namespace qv::framework {
namespace {

constexpr int kPrintWindowWidth = 900;
constexpr int kPrintWindowHeight = 1000;
constexpr const char* kBlank = "about:blank";

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  std::string text = "Impression impossible : ";
  text += error && error->message ? error->message : "erreur inconnue";
  std::fprintf(stderr, "[impression] %s\n", text.c_str());
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(data));
  GtkWidget* dialog = gtk_message_dialog_new(top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr,
                                             GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                             "%s", text.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// Gives the operation an A4 page without margins and shows its failure; with the
// automation's print file, prints there at once (true) instead of leaving the toolkit's
// print dialog to follow (false).
bool prepare_print(const AppCore& app, WebKitWebView* view, WebKitPrintOperation* operation) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup, a4);
  gtk_paper_size_free(a4);
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin}) {
    set(setup, 0, GTK_UNIT_MM);
  }
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(setup);
  // The operation lives no longer than the view that asked for it.
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), view);
  if (app.print_to_file.empty()) return false;
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(app.print_to_file.c_str(), nullptr, nullptr);
  if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  webkit_print_operation_print(operation);
  return true;
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data) {
  return prepare_print(*static_cast<AppCore*>(data), view, operation) ? TRUE : FALSE;
}

// Automation only. A page under automation never hands window.print() to the program
// (the engine drops it, so that no dialog can block the session), so the automation asks
// the program, through a message handler of its own, to print the print window's
// document the way its "print" signal would: the same operation on the same view, to the
// file. The print window opened last is the one printed.
constexpr const char* kAutomationPrintHandler = "qvPrintToFile";
WebKitWebView* last_print_window = nullptr;  // cleared when it goes (weak pointer)

void on_automation_print(WebKitUserContentManager*, JSCValue*, gpointer data) {
  auto& app = *static_cast<AppCore*>(data);
  if (!last_print_window) {
    std::fprintf(stderr, "[impression] aucune fenêtre d'impression à imprimer\n");
    return;
  }
  WebKitPrintOperation* operation = webkit_print_operation_new(last_print_window);
  std::fprintf(stderr, "[impression] impression vers %s\n", app.print_to_file.c_str());
  // Ours until it is done (finished follows failed too).
  g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
  prepare_print(app, last_print_window, operation);
}

// The print window shows the document it was opened with and goes nowhere else.
gboolean on_print_window_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && std::strcmp(uri, kBlank) == 0) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_more_windows(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_ready_to_show(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (top && gtk_widget_is_toplevel(top)) gtk_widget_show_all(top);
}

// The page closing the window it opened (or the document's own close) takes it away.
void on_print_window_close(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (top && gtk_widget_is_toplevel(top)) gtk_widget_destroy(top);
}

}  // namespace

bool is_print_window_request(const WindowCore& opener, WebKitWebView* view, WebKitNavigationAction* navigation) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  const char* page = webkit_web_view_get_uri(view);
  bool blank = !uri || !*uri || std::strcmp(uri, kBlank) == 0;
  return opener.label == "main" && blank && page && is_app_uri(page) &&
         webkit_navigation_action_is_user_gesture(navigation);
}

GtkWidget* open_print_window(AppCore& app, const WindowCore& opener, WebKitWebView* view,
                             WebKitNavigationAction* navigation) {
  if (!is_print_window_request(opener, view, navigation)) {
    std::fprintf(stderr, "[impression] nouvelle fenêtre refusée\n");
    return nullptr;
  }
  // A content manager of its own, with no page script. The engine still gives a window a
  // page opens the opener's message handlers (the command channel's among them): the
  // document the page writes into it has no script and the page's own script rules, so
  // nothing runs there that the page could not run itself.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(
      settings, webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)));
  GtkWidget* popup = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "user-content-manager", manager,
                                             "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  g_signal_connect(popup, "decide-policy", G_CALLBACK(on_print_window_policy), nullptr);
  g_signal_connect(popup, "create", G_CALLBACK(refuse_more_windows), nullptr);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  g_signal_connect(popup, "close", G_CALLBACK(on_print_window_close), nullptr);
  handle_printing(app, WEBKIT_WEB_VIEW(popup));
  if (last_print_window) g_object_remove_weak_pointer(G_OBJECT(last_print_window), reinterpret_cast<gpointer*>(&last_print_window));
  last_print_window = WEBKIT_WEB_VIEW(popup);
  g_object_add_weak_pointer(G_OBJECT(popup), reinterpret_cast<gpointer*>(&last_print_window));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kPrintWindowWidth, kPrintWindowHeight);
  gtk_window_set_title(GTK_WINDOW(window), "Qiro Vantor");
  if (opener.window) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(opener.window));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  }
  gtk_container_add(GTK_CONTAINER(window), popup);
  return popup;
}

void handle_printing(AppCore& app, WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(on_print), &app);
}

void handle_automation_printing(AppCore& app, WebKitUserContentManager* manager) {
  if (!app.automation || app.print_to_file.empty()) return;
  if (!webkit_user_content_manager_register_script_message_handler(manager, kAutomationPrintHandler)) return;
  std::string signal = std::string("script-message-received::") + kAutomationPrintHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_automation_print), &app);
}

}  // namespace qv::framework
