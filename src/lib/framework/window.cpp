// Windows and their web views: the window's look from its configuration, the scripts put
// into every page of our origin, the command channel's receiving end, and the rule that
// keeps application windows on our own content.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app_core.hpp"
#include "framework/authority.hpp"
#include "framework/channel.hpp"
#include "framework/graphics_device.hpp"
#include "framework/print_window.hpp"

namespace qv::framework {
namespace {

// Calls with a wrong key are kept unanswered; past this many per web view the oldest is
// released (WebKit then settles it with an empty value, which still tells nothing).
constexpr std::size_t kMaxUnanswered = 64;

std::string string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value && jsc_value_is_string(value)) {
    gchar* chars = jsc_value_to_string(value);
    text = chars ? chars : "";
    g_free(chars);
  }
  if (value) g_object_unref(value);
  return text;
}

// The call's payload: a byte body when the page sent one (as an array of byte values),
// else the named arguments.
Result<Payload> read_payload(JSCValue* message) {
  auto json_of = [](JSCValue* value) {
    nlohmann::json parsed = nlohmann::json::object();
    if (value && !jsc_value_is_undefined(value)) {
      gchar* text = jsc_value_to_json(value, 0);
      parsed = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
      g_free(text);
    }
    if (value) g_object_unref(value);
    return parsed;
  };
  if (jsc_value_object_has_property(message, "bytes")) {
    nlohmann::json values = json_of(jsc_value_object_get_property(message, "bytes"));
    Bytes body;
    bool valid = values.is_array();
    for (const auto& value : values) {
      valid = valid && value.is_number_unsigned() && value.get<std::uint64_t>() <= 255;
      if (valid) body.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
    }
    if (!valid) return failure("Contenu binaire illisible.");
    return Payload(std::move(body));
  }
  nlohmann::json args = json_of(jsc_value_object_get_property(message, "args"));
  if (args.is_discarded()) return failure("Arguments illisibles : ils ne forment pas un document JSON valide.");
  return Payload(std::move(args));
}

void hold_unanswered(WindowCore& window, WebKitScriptMessageReply* reply) {
  if (window.unanswered.size() >= kMaxUnanswered) {
    webkit_script_message_reply_unref(window.unanswered.front());
    window.unanswered.erase(window.unanswered.begin());
  }
  window.unanswered.push_back(webkit_script_message_reply_ref(reply));
}

bool is_page_without_channel(const AppCore& app, std::string_view page) {
  return std::any_of(app.pages_without_channel.begin(), app.pages_without_channel.end(),
                     [page](const std::string& glob) { return glob_matches(glob, page); });
}

gboolean on_channel_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto& window = *static_cast<WindowCore*>(data);
  AppCore& app = *window.app;
  const char* page = window.view ? webkit_web_view_get_uri(window.view) : nullptr;
  // Only our own page, which alone was given the key, is answered; anything else is
  // left without an answer, so it learns nothing, not even that the channel exists.
  if (!page || !is_app_uri(page) || is_page_without_channel(app, page) || !jsc_value_is_object(message) ||
      !keys_match(app.key, string_property(message, "key"))) {
    hold_unanswered(window, reply);
    return TRUE;
  }
  std::string name = string_property(message, "name");
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  AppCore* core = &app;
  Responder responder(
      [core, pending](Answer answer) {
        if (core->on_main_thread()) {
          pending->send(answer);
        } else {
          core->post([pending, answer = std::move(answer)] { pending->send(answer); });
        }
      },
      name);
  auto payload = read_payload(message);
  if (!payload) {
    responder.reject(payload.error());
    return TRUE;
  }
  app.route(Call{std::move(name), std::move(*payload), app.handle(), window.label, std::move(responder), page, {}});
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(navigation);
  const char* uri = webkit_uri_request_get_uri(request);
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (uri && navigation_allowed(uri) && !new_window) return FALSE;
  auto& window = *static_cast<WindowCore*>(data);
  // The one window a page may open: the print window ("create" then builds it).
  if (new_window && is_print_window_request(window, view, navigation)) return FALSE;
  // Application windows never leave our origin and never open windows of their own;
  // what the page wanted to open is offered to the external-navigation handler.
  webkit_policy_decision_ignore(decision);
  if (uri) {
    window.app->refuse_navigation({uri, new_window, webkit_navigation_action_is_user_gesture(navigation) != 0});
  }
  return TRUE;
}

// The one new window a page gets is the print window (print_window.hpp).
GtkWidget* on_create_web_view(WebKitWebView* view, WebKitNavigationAction* navigation, gpointer data) {
  auto& window = *static_cast<WindowCore*>(data);
  return open_print_window(*window.app, window, view, navigation);
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& window = *static_cast<WindowCore*>(data);
  if (!window.key_filter) return FALSE;
  // A key the page left unhandled comes back once more from the web view; the filter
  // has seen it already.
  WindowCore::SeenKey seen{event->time, event->keyval, event->type == GDK_KEY_PRESS};
  if (std::find(window.recent_keys.begin(), window.recent_keys.end(), seen) != window.recent_keys.end()) return FALSE;
  window.recent_keys[window.next_recent_key] = seen;
  window.next_recent_key = (window.next_recent_key + 1) % window.recent_keys.size();
  const char* name = gdk_keyval_name(event->keyval);
  KeyEvent key{name ? name : "", event->type == GDK_KEY_PRESS, (event->state & GDK_MOD1_MASK) != 0};
  // Copied first: the filter may replace itself.
  KeyFilter filter = window.key_filter;
  return filter(key) ? TRUE : FALSE;
}

// A new document knows nothing of the listeners of the one before it.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowCore*>(data)->event_listeners.clear();
}

// The web view asks to be closed when a WebDriver session ends, or when a page closes a
// window it opened itself: the window goes with it.
void on_view_close(WebKitWebView*, gpointer data) {
  auto& window = *static_cast<WindowCore*>(data);
  if (window.window) gtk_widget_destroy(window.window);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  return hold_for_close_flush(*static_cast<WindowCore*>(data)) ? TRUE : FALSE;
}

// A web process that ended unasked leaves the window showing its last picture, with a
// page that no longer answers: the page is loaded again, so that it starts over as after
// a restart (from what it saved), unless it keeps dying right after each reload.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& window = *static_cast<WindowCore*>(data);
  AppCore& app = *window.app;
  // Ended on purpose, or while the program ends (the close flush has begun): nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || app.closing || app.tearing_down ||
      app.flush_state != AppCore::FlushState::not_asked || window.reloads_given_up) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (window.reloaded_at && now - *window.reloaded_at < kQuickDeath) {
    ++window.quick_reloads;
  } else {
    window.quick_reloads = 1;
  }
  WebProcessEnd end{window.label, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT, window.quick_reloads,
                    window.quick_reloads <= kMaxQuickReloads};
  window.reloads_given_up = !end.reloaded;
  std::fprintf(stderr, "[affichage] le processus de la page de la fenêtre « %s » s'est arrêté (%s) ; %s\n",
               window.label.c_str(), end.memory ? "mémoire épuisée" : "plantage",
               end.reloaded ? "la page est rechargée" : "elle n'est plus rechargée");
  if (app.web_process_end) app.web_process_end(app.handle(), end);
  if (!end.reloaded) return;
  window.reloaded_at = now;
  // From the loop rather than inside the web view's own signal.
  std::weak_ptr<WindowCore> reloading = app.find_window(window.label);
  app.post([reloading] {
    if (auto core = reloading.lock(); core && core->view) webkit_web_view_reload(core->view);
  });
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto& window = *static_cast<WindowCore*>(data);
  if (window.content_manager) {
    g_signal_handler_disconnect(window.content_manager, window.message_signal);
    g_object_unref(window.content_manager);
    window.content_manager = nullptr;
  }
  if (window.view) g_signal_handlers_disconnect_by_data(window.view, &window);
  for (auto* reply : window.unanswered) webkit_script_message_reply_unref(reply);
  window.unanswered.clear();
  window.window = nullptr;
  window.view = nullptr;
  window.content = nullptr;
  window.menu_bar = nullptr;
  window.menu = nullptr;
  if (window.accelerators) g_object_unref(window.accelerators);
  window.accelerators = nullptr;
  window.key_filter = nullptr;
  window.event_listeners.clear();
  window.app->forget_window(&window);
}

void add_page_script(WebKitUserContentManager* manager, const std::string& source, const AppCore& app) {
  // Only pages of our origin, top frame only, before the page's own scripts; never the
  // pages the application keeps without a channel.
  static const char* const kOurPages[] = {"qiro://localhost/*", nullptr};
  std::vector<const char*> blocked;
  for (const auto& glob : app.pages_without_channel) blocked.push_back(glob.c_str());
  blocked.push_back(nullptr);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOurPages,
                                                    blocked.size() > 1 ? blocked.data() : nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void set_icon(GtkWindow* window, const IconImage& icon) {
  std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return;
  // The pixels stay in the program's read-only data; the pixbuf only points at them.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

int pixels(double logical) { return static_cast<int>(logical + 0.5); }

void apply_geometry(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_default_size(window, pixels(config.width), pixels(config.height));
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_width || config.min_height) {
    hints.min_width = pixels(config.min_width.value_or(0));
    hints.min_height = pixels(config.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = config.max_width ? pixels(*config.max_width) : G_MAXINT16;
    hints.max_height = config.max_height ? pixels(*config.max_height) : G_MAXINT16;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (config.x && config.y) {
    gtk_window_move(window, pixels(*config.x), pixels(*config.y));
  }
}

void apply_window_settings(AppCore& app, GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  apply_geometry(window, config);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_accept_focus(window, config.focusable);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (config.parent) {
    if (auto parent = app.find_window(*config.parent); parent && parent->window) {
      gtk_window_set_transient_for(window, GTK_WINDOW(parent->window));
    }
  }
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
  set_icon(window, app.context.default_window_icon);
}

WebKitSettings* make_settings(const WindowConfig& config, bool developer_tools) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  // A build without developer tools never has them, whatever a description asks.
  webkit_settings_set_enable_developer_extras(settings, developer_tools && config.devtools.value_or(true));
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Without a graphics device the compositor would run on a software OpenGL: painting on
  // the processor is then quicker to the first frame and holds far less memory.
  static const bool graphics_device = has_graphics_device();
  if (!graphics_device) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

// ---- PendingReply --------------------------------------------------------------------

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  // Normally released in send() on the main thread; this is only reached for a reply
  // that was never sent, which the responder makes impossible.
  if (reply_) webkit_script_message_reply_unref(reply_);
  if (context_) g_object_unref(context_);
}

void PendingReply::send(const Answer& answer) {
  if (!reply_) return;
  // The answer travels as JSON data, parsed into a value; it is never pasted into script.
  std::string envelope = answer_envelope(answer);
  JSCValue* value = jsc_value_new_from_json(context_, envelope.c_str());
  if (value) {
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply_, "réponse illisible");
  }
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
  reply_ = nullptr;
  context_ = nullptr;
}

// ---- closing a window ----------------------------------------------------------------

bool hold_for_close_flush(WindowCore& window) {
  AppCore& app = *window.app;
  if (!app.close_flush || app.close_flush->window != window.label || app.flush_state == AppCore::FlushState::done) {
    return false;
  }
  std::weak_ptr<WindowCore> closing = app.find_window(window.label);
  app.after_close_flush([closing] {
    if (auto core = closing.lock(); core && core->window) gtk_widget_destroy(core->window);
  });
  return true;
}

// ---- building a window ---------------------------------------------------------------

Result<std::shared_ptr<WindowCore>> build_window(AppCore& app, WebKitWebContext* web_context,
                                                 const WindowConfig& config, const std::string& start_uri) {
  auto core = std::make_shared<WindowCore>();
  core->label = config.label;
  core->config = config;
  core->app = &app;

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (app.context.configuration.global_script_interface) {
    add_page_script(manager, channel_script(app.key), app);
    for (std::string_view script : app.context.global_scripts) add_page_script(manager, std::string(script), app);
  }
  core->message_signal = g_signal_connect(manager, "script-message-with-reply-received::qvChannel",
                                          G_CALLBACK(on_channel_message), core.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannelHandlerName,
                                                                                nullptr)) {
    g_signal_handler_disconnect(manager, core->message_signal);
    g_object_unref(manager);
    return failure("canal de commandes impossible à ouvrir pour la fenêtre « " + config.label + " »");
  }
  core->content_manager = manager;
  if (config.label == "main") handle_automation_printing(app, manager);

  WebKitSettings* settings = make_settings(config, app.developer_tools);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            manager, "settings", settings, "is-controlled-by-automation",
                                            app.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  core->view = WEBKIT_WEB_VIEW(view);
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(core->view, &clear);
  }
  if (!config.drag_drop_enabled) gtk_drag_dest_unset(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), core.get());
  g_signal_connect(view, "create", G_CALLBACK(on_create_web_view), core.get());
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), core.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), core.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), core.get());
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), core.get());
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), core.get());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  core->window = window;
  apply_window_settings(app, GTK_WINDOW(window), config);
  // The box leaves room for a menu bar above the web view, should the page set one.
  core->content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(core->content), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), core->content);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), core.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), core.get());

  webkit_web_view_load_uri(core->view, start_uri.c_str());
  if (config.visible) {
    gtk_widget_show_all(window);
    if (config.focus) gtk_widget_grab_focus(view);
  } else {
    gtk_widget_show_all(core->content);
    gtk_widget_realize(window);
  }
  return core;
}

// ---- Window --------------------------------------------------------------------------

const std::string& Window::label() const { return core_->label; }

bool Window::is_open() const { return core_->window != nullptr; }

std::string Window::title() const {
  if (!core_->window) return {};
  const char* title = gtk_window_get_title(GTK_WINDOW(core_->window));
  return title ? title : "";
}

void Window::evaluate_script(std::string_view script) const {
  if (!core_->view) return;
  std::string source(script);
  webkit_web_view_evaluate_javascript(core_->view, source.c_str(), static_cast<gssize>(source.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Window::set_key_filter(KeyFilter filter) const {
  if (core_->window) core_->key_filter = std::move(filter);
}

void Window::close() const {
  if (core_->window) gtk_widget_destroy(core_->window);
}

}  // namespace qv::framework
