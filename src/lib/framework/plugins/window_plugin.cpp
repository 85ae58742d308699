// Windows and web views as the page sees them: the getters of a window (geometry in
// physical pixels, states, monitors, theme), closing it, moving it by a drag, the
// maximise toggle, full screen and focus; opening secondary windows of our own content; the web views' getters
// and, in builds that have them, the developer tools. Each command acts on the window
// named by the optional `label`, by default the caller's own.
#include "framework/app_core.hpp"
#include "framework/plugins/core_plugins.hpp"
#include "framework/plugins/plugin_table.hpp"
#include "framework/window_config.hpp"

namespace qv::framework::plugins {
namespace {

using nlohmann::json;
using WindowBody = std::function<Result<json>(WindowCore& window, Call& call, const json& args)>;

// Without "label", the caller's own window is meant; a window that is not found, or whose widget
// is already gone, fails naming the label.
Result<std::shared_ptr<WindowCore>> target_window(Call& call, const json& args) {
  auto label = optional_text(args, "label", call);
  if (!label) return failure(label.error());
  const std::string wanted = label->value_or(call.window);
  auto window = AppCore::of(call.app).find_window(wanted);
  if (!window || !window->window) return failure("Fenêtre « " + wanted + " » introuvable.");
  return window;
}

// A command on one open window.
PluginCommand on_window(std::string name, WindowBody body) {
  // Every window command resolves its target the same way before its body runs.
  return answering(std::move(name), [body = std::move(body)](Call& call, const json& args) -> Result<json> {
    auto window = target_window(call, args);
    if (!window) return failure(window.error());
    return body(**window, call, args);
  });
}

GtkWindow* gtk(WindowCore& window) { return GTK_WINDOW(window.window); }
// The toolkit's scale factor is an integer; the JSON helpers below multiply logical sizes and
// positions by it to give physical pixels.
int scale(WindowCore& window) { return gtk_widget_get_scale_factor(window.window); }

// A window not yet realised has no GdkWindow; it then reports no state flags, so is_fullscreen,
// is_minimized and is_always_on_top answer false.
GdkWindowState state(WindowCore& window) {
  GdkWindow* native = gtk_widget_get_window(window.window);
  return native ? gdk_window_get_state(native) : GdkWindowState{};
}

// Example: a logical 800×600 at factor 2 gives {"width": 1600, "height": 1200}.
json size_json(int width, int height, int factor) { return {{"width", width * factor}, {"height", height * factor}}; }
json position_json(int x, int y, int factor) { return {{"x", x * factor}, {"y", y * factor}}; }

// A null monitor answers JSON null, and a monitor without a model has a null name; every figure
// uses the monitor's own scale factor, not a window's.
json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int factor = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", size_json(area.width, area.height, factor)},
          {"position", position_json(area.x, area.y, factor)},
          {"workArea", {{"position", position_json(work.x, work.y, factor)}, {"size", size_json(work.width, work.height, factor)}}},
          {"scaleFactor", factor}};
}

// The frame extents include the decorations; an unrealised window gives a zero rectangle.
GdkRectangle frame(WindowCore& window) {
  GdkRectangle rectangle{};
  if (GdkWindow* native = gtk_widget_get_window(window.window)) gdk_window_get_frame_extents(native, &rectangle);
  return rectangle;
}

// Dark when the prefer-dark setting is on or the theme name ends in "-dark", as "Adwaita-dark"
// does; the theme string from g_object_get is freed here.
bool toolkit_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  const bool dark_theme = theme && g_str_has_suffix(theme, "-dark");
  g_free(theme);
  return dark || dark_theme;
}

// After the answer has gone: the window may be the caller's own.
void after_answer(Call& call, std::shared_ptr<WindowCore> window, void (*act)(WindowCore&)) {
  // The reply is sent first and the action is posted for later, so the answer reaches the page
  // before its own window closes; the shared pointer keeps the WindowCore alive, and the posted
  // step skips a window whose widget is gone by then.
  call.responder.resolve(nullptr);
  AppCore::of(call.app).post([window = std::move(window), act] {
    if (window->window) act(*window);
  });
}

// Full screen on or off ({fullscreen: bool}). A page asks the window for it here: the
// web view's own element full screen keeps Escape, "f" and "F" for itself while it is
// on, so the page could neither close what it shows nor type an "f". The page reads the
// state back with is_fullscreen once the window has changed.
PluginCommand set_fullscreen_command() {
  return on_window("set_fullscreen", [](WindowCore& window, Call& call, const json& args) -> Result<json> {
    // The key must be present because flag_argument would otherwise fall back to false and leave
    // full screen.
    if (!args.contains("fullscreen")) return invalid_argument("fullscreen", call, "missing required key fullscreen");
    auto wanted = flag_argument(args, "fullscreen", call, false);
    if (!wanted) return failure(wanted.error());
    if (*wanted) {
      gtk_window_fullscreen(gtk(window));
    } else {
      gtk_window_unfullscreen(gtk(window));
    }
    return nullptr;
  });
}

std::vector<PluginCommand> window_commands() {
  // Turns a function reading one fact of a window into an on_window command that answers its
  // boolean.
  const auto flag = [](std::string name, bool (*read)(WindowCore&)) {
    return on_window(std::move(name), [read](WindowCore& window, Call&, const json&) -> Result<json> { return read(window); });
  };
  std::vector<PluginCommand> list = {
      unsupported("window", "activity_name", "les activités n'existent que sur iOS"),
      unsupported("window", "scene_identifier", "les scènes n'existent que sur iOS et visionOS"),
      answering("available_monitors",
                [](Call&, const json&) -> Result<json> {
                  json monitors = json::array();
                  GdkDisplay* display = gdk_display_get_default();
                  // Without a default display the answer is an empty array.
                  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
                    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
                  }
                  return monitors;
                }),
      on_window("current_monitor",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  GdkWindow* native = gtk_widget_get_window(window.window);
                  return native ? monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), native))
                                : json(nullptr);
                }),
      answering("primary_monitor",
                [](Call&, const json&) -> Result<json> {
                  GdkDisplay* display = gdk_display_get_default();
                  return display ? monitor_json(gdk_display_get_primary_monitor(display)) : json(nullptr);
                }),
      answering("monitor_from_point",
                [](Call& call, const json& args) -> Result<json> {
                  auto x = number_argument(args, "x", call);
                  if (!x) return failure(x.error());
                  // Besides number_argument's finite check, each coordinate must also pass
                  // is_window_coordinate.
                  if (!is_window_coordinate(*x)) return invalid_argument("x", call, "expected a number");
                  auto y = number_argument(args, "y", call);
                  if (!y) return failure(y.error());
                  if (!is_window_coordinate(*y)) return invalid_argument("y", call, "expected a number");
                  GdkDisplay* display = gdk_display_get_default();
                  if (!display || gdk_display_get_n_monitors(display) == 0) return json(nullptr);
                  // Physical pixels in, the toolkit's logical ones for the lookup.
                  const int factor = gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0));
                  // The cast truncates toward zero, so 1500.9 becomes 1500.
                  const int lx = static_cast<int>(*x / factor), ly = static_cast<int>(*y / factor);
                  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
                    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
                    GdkRectangle area{};
                    gdk_monitor_get_geometry(monitor, &area);
                    // Bounds are half-open: a point on a monitor's right or bottom edge belongs to
                    // the next one, and a point on no monitor answers null.
                    if (lx >= area.x && ly >= area.y && lx < area.x + area.width && ly < area.y + area.height) {
                      return monitor_json(monitor);
                    }
                  }
                  return json(nullptr);
                }),
      on_window("cursor_position",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  GdkDisplay* display = gdk_display_get_default();
                  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
                  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
                  if (!pointer) return failure("Aucun pointeur sur cet écran.");
                  int x = 0, y = 0;
                  // The pointer position comes in the toolkit's logical screen pixels and is
                  // scaled by the target window's factor, not the monitor's.
                  gdk_device_get_position(pointer, nullptr, &x, &y);
                  return position_json(x, y, scale(window));
                }),
      answering("get_all_windows",
                [](Call& call, const json&) -> Result<json> {
                  json labels = json::array();
                  // Labels come in the order of the application's window list.
                  for (const auto& window : AppCore::of(call.app).windows) labels.push_back(window->label);
                  return labels;
                }),
      on_window("inner_position",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  int x = 0, y = 0;
                  // The origin of the window's client area on screen; an unrealised window answers
                  // 0,0.
                  if (GdkWindow* native = gtk_widget_get_window(window.window)) gdk_window_get_origin(native, &x, &y);
                  return position_json(x, y, scale(window));
                }),
      on_window("inner_size",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  // The size of the content widget, which excludes the decorations that outer_size
                  // includes.
                  return size_json(gtk_widget_get_allocated_width(window.content),
                                   gtk_widget_get_allocated_height(window.content), scale(window));
                }),
      on_window("outer_position",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  const GdkRectangle area = frame(window);
                  return position_json(area.x, area.y, scale(window));
                }),
      on_window("outer_size",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  const GdkRectangle area = frame(window);
                  return size_json(area.width, area.height, scale(window));
                }),
      on_window("internal_toggle_maximize",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  // A window that is not resizable or not maximizable is left as it is, and the
                  // call still succeeds.
                  if (!gtk_window_get_resizable(gtk(window)) || !window.config.maximizable) return nullptr;
                  if (gtk_window_is_maximized(gtk(window))) {
                    gtk_window_unmaximize(gtk(window));
                  } else {
                    gtk_window_maximize(gtk(window));
                  }
                  return nullptr;
                }),
      flag("is_always_on_top", [](WindowCore& w) { return (state(w) & GDK_WINDOW_STATE_ABOVE) != 0; }),
      flag("is_closable", [](WindowCore& w) { return gtk_window_get_deletable(gtk(w)) != FALSE; }),
      flag("is_decorated", [](WindowCore& w) { return gtk_window_get_decorated(gtk(w)) != FALSE; }),
      flag("is_enabled", [](WindowCore& w) { return gtk_widget_get_sensitive(w.window) != FALSE; }),
      flag("is_focused", [](WindowCore& w) { return gtk_window_is_active(gtk(w)) != FALSE; }),
      flag("is_fullscreen", [](WindowCore& w) { return (state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }),
      // The toolkit cannot take the maximise or minimise button alone away, so these
      // answer what the window was opened with.
      flag("is_maximizable", [](WindowCore& w) { return w.config.maximizable && gtk_window_get_resizable(gtk(w)); }),
      flag("is_minimizable", [](WindowCore& w) { return w.config.minimizable; }),
      flag("is_maximized", [](WindowCore& w) { return gtk_window_is_maximized(gtk(w)) != FALSE; }),
      flag("is_minimized", [](WindowCore& w) { return (state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }),
      flag("is_resizable", [](WindowCore& w) { return gtk_window_get_resizable(gtk(w)) != FALSE; }),
      flag("is_visible", [](WindowCore& w) { return gtk_widget_is_visible(w.window) != FALSE; }),
      on_window("scale_factor", [](WindowCore& window, Call&, const json&) -> Result<json> { return scale(window); }),
      on_window("theme",
                [](WindowCore&, Call&, const json&) -> Result<json> { return toolkit_prefers_dark() ? "dark" : "light"; }),
      on_window("title", [](WindowCore& window, Call&, const json&) -> Result<json> {
        const char* title = gtk_window_get_title(gtk(window));
        // A window without a title answers the empty text.
        return title ? title : "";
      }),
      on_window("start_dragging",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  GdkDisplay* display = gdk_display_get_default();
                  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
                  int x = 0, y = 0;
                  // The drag starts at the pointer's current position with the primary button, so
                  // the window follows the press that is already held.
                  gdk_device_get_position(pointer, nullptr, &x, &y);
                  gtk_window_begin_move_drag(gtk(window), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
                  return nullptr;
                }),
  };
  // Full screen is added after the list because it is built by its own function.
  list.push_back(set_fullscreen_command());
  // Brings the window forward and gives it the keyboard (also out of its minimised state).
  list.push_back(on_window("set_focus", [](WindowCore& window, Call&, const json&) -> Result<json> {
    // gtk_window_present also restores a minimised window before raising and focusing it.
    gtk_window_present(gtk(window));
    return nullptr;
  }));
  // Closing asks the window to close (as its close button does); destroying ends it
  // without asking. Either lets the page that saves before its window ends do so first,
  // whichever window asked: a secondary window ending "main" must not lose its saves.
  list.push_back({"close", [](Call& call, const json& args) {
                    auto window = target_window(call, args);
                    if (!window) return call.responder.reject(window.error());
                    // Closing through after_answer lets the reply reach the page before its window
                    // may close.
                    after_answer(call, *window, [](WindowCore& w) { gtk_window_close(gtk(w)); });
                  }});
  list.push_back({"destroy", [](Call& call, const json& args) {
                    auto window = target_window(call, args);
                    if (!window) return call.responder.reject(window.error());
                    after_answer(call, *window, [](WindowCore& w) {
                      // When hold_for_close_flush returns true the widget is left for it to end
                      // later; otherwise it is destroyed at once.
                      if (!hold_for_close_flush(w)) gtk_widget_destroy(w.window);
                    });
                  }});
  return list;
}

std::vector<PluginCommand> webview_commands() {
  return {
      answering("create_webview_window",
                [](Call& call, const json& args) -> Result<json> {
                  const auto options = args.find("options");
                  // Only a missing key is refused here; any present value, null included, is
                  // handed to read_page_window_config to judge.
                  if (options == args.end()) return invalid_argument("options", call, "missing required key options");
                  auto config = read_page_window_config(*options);
                  if (!config) return failure(config.error());
                  AppCore& core = AppCore::of(call.app);
                  // One window per label: asking again for an open one brings it forward.
                  if (auto open = core.find_window(config->label); open && open->window) {
                    gtk_window_present(GTK_WINDOW(open->window));
                    return json{{"label", open->label}, {"existing", true}};
                  }
                  // When create_window fails, its error is the answer and no window is marked.
                  auto window = core.create_window(*config);
                  if (!window) return failure(window.error());
                  (*window)->opened_by_page = true;
                  return json{{"label", (*window)->label}};
                }),
      answering("get_all_webviews",
                [](Call& call, const json&) -> Result<json> {
                  json views = json::array();
                  for (const auto& window : AppCore::of(call.app).windows) {
                    // Each window holds exactly one web view, so both labels are the window's
                    // label.
                    views.push_back({{"label", window->label}, {"windowLabel", window->label}});
                  }
                  return views;
                }),
      on_window("internal_toggle_devtools",
                [](WindowCore& window, Call& call, const json&) -> Result<json> {
                  // developer_tools is checked on every call, so builds without the tools refuse
                  // rather than toggle.
                  if (!AppCore::of(call.app).developer_tools) {
                    return failure("Les outils de développement ne sont pas disponibles dans cette version du programme.");
                  }
                  WebKitWebInspector* inspector = webkit_web_view_get_inspector(window.view);
                  // The inspector has a web view of its own only while it is shown, so this
                  // toggles: open closes it, closed opens it.
                  if (webkit_web_inspector_get_web_view(inspector)) {
                    webkit_web_inspector_close(inspector);
                  } else {
                    webkit_web_inspector_show(inspector);
                  }
                  return nullptr;
                }),
      on_window("webview_position",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  int x = 0, y = 0;
                  // The view's origin translated into the window's coordinates, then scaled to
                  // physical pixels.
                  gtk_widget_translate_coordinates(GTK_WIDGET(window.view), window.window, 0, 0, &x, &y);
                  return position_json(x, y, scale(window));
                }),
      on_window("webview_size",
                [](WindowCore& window, Call&, const json&) -> Result<json> {
                  // The web view's allocation, which can be smaller than inner_size when other
                  // widgets share the content.
                  return size_json(gtk_widget_get_allocated_width(GTK_WIDGET(window.view)),
                                   gtk_widget_get_allocated_height(GTK_WIDGET(window.view)), scale(window));
                }),
  };
}

}  // namespace

// The window and web view commands are two separate tables, each under its own plugin name.
std::unique_ptr<Plugin> window_plugin() { return std::make_unique<TablePlugin>("window", window_commands()); }
std::unique_ptr<Plugin> webview_plugin() { return std::make_unique<TablePlugin>("webview", webview_commands()); }

}  // namespace qv::framework::plugins
