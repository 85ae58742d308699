// Icons in the desktop's notification area (an X11 system tray). The configuration's
// tray entry becomes the icon "main" once the toolkit runs; the page may add icons, set
// their image, tooltip, title, menu and visibility. A desktop without a tray host shows
// none, which is no error. GtkStatusIcon is the toolkit's only tray icon on X11, marked
// deprecated in favour of shell-specific ones.
#include "framework/plugins/core_plugins.hpp"
#include "framework/plugins/folders.hpp"
#include "framework/plugins/images.hpp"
#include "framework/plugins/menus.hpp"
#include "framework/plugins/plugin_table.hpp"

// Deprecation warnings are turned off from here to the matching end marker at the bottom, since
// every GtkStatusIcon call is deprecated.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace qv::framework::plugins {
namespace {

using nlohmann::json;

// One reason shared by new's iconAsTemplate refusal and the two unsupported template commands.
constexpr std::string_view kTemplateIcons = "les icônes « modèle » n'existent que sur macOS";

// One tray icon held as a resource: app lets the signal handlers pop menus, id is the name
// get_by_id and remove_by_id search for, icon is the reference taken by gtk_status_icon_new, and
// temporary_folder only keeps what the page gave.
class TrayResource : public Resource {
 public:
  AppCore* app = nullptr;
  std::string id;
  GtkStatusIcon* icon = nullptr;
  std::shared_ptr<MenuEntry> menu;
  bool menu_on_left_click = true;
  std::string temporary_folder;
  // Handlers that carry this as their data are disconnected before the reference is dropped, so no
  // click can reach a freed resource; hiding first takes the icon off the tray even if another
  // reference keeps the object alive.
  ~TrayResource() override {
    if (icon) {
      g_signal_handlers_disconnect_by_data(icon, this);
      gtk_status_icon_set_visible(icon, FALSE);
      g_object_unref(icon);
    }
  }
};

// A null image clears the icon's picture.
void set_image(TrayResource& tray, const ImageResource* image) {
  if (!image) {
    gtk_status_icon_set_from_pixbuf(tray.icon, nullptr);
    return;
  }
  GdkPixbuf* pixbuf = image->pixbuf();
  gtk_status_icon_set_from_pixbuf(tray.icon, pixbuf);
  // The code treats pixbuf() as handing over a reference, released once the status icon has been
  // given it.
  g_object_unref(pixbuf);
}

// "activate" is the primary click: it shows the menu only when the icon has one and
// menu_on_left_click is set.
void on_activate(GtkStatusIcon*, gpointer data) {
  auto& tray = *static_cast<TrayResource*>(data);
  if (tray.menu && tray.menu_on_left_click) popup_menu(*tray.app, *tray.menu);
}

// "popup-menu" is the secondary click: it shows the menu whatever menu_on_left_click says.
void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto& tray = *static_cast<TrayResource*>(data);
  if (tray.menu) popup_menu(*tray.app, *tray.menu);
}

std::shared_ptr<TrayResource> make_tray(AppCore& app, std::string id) {
  auto tray = std::make_shared<TrayResource>();
  tray->app = &app;
  tray->id = std::move(id);
  tray->icon = gtk_status_icon_new();
  // The handlers get the raw pointer; this holds because the destructor disconnects them before
  // the icon goes.
  g_signal_connect(tray->icon, "activate", G_CALLBACK(on_activate), tray.get());
  g_signal_connect(tray->icon, "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
  return tray;
}

// A linear scan of all resources, keeping only those that cast to TrayResource; the first with the
// id wins, and its resource number is written to rid when that is given.
std::shared_ptr<TrayResource> find_tray(AppCore& app, std::string_view id, std::uint64_t* rid = nullptr) {
  for (const auto& [number, resource] : app.resources) {
    auto tray = std::dynamic_pointer_cast<TrayResource>(resource);
    if (tray && tray->id == id) {
      if (rid) *rid = number;
      return tray;
    }
  }
  return nullptr;
}

// Absent or null "menu" gives an empty pointer, meaning no menu; a number naming a plain item,
// check, icon or predefined entry is refused, while a lookup error from resource_of passes through
// unchanged.
Result<std::shared_ptr<MenuEntry>> menu_argument(const Call& call, const json& args) {
  const auto found = args.find("menu");
  if (found == args.end() || found->is_null()) return std::shared_ptr<MenuEntry>();
  if (!found->is_number_unsigned()) return invalid_argument("menu", call, "expected a menu number or null");
  auto menu = resource_of<MenuEntry>(AppCore::of(call.app), found->get<std::uint64_t>());
  if (menu && (*menu)->kind != MenuEntry::Kind::menu && (*menu)->kind != MenuEntry::Kind::submenu) {
    return failure("Ressource " + std::to_string(found->get<std::uint64_t>()) + " : ce n'est pas un menu.");
  }
  return menu;
}

// Absent or null gives an empty string; otherwise owned_path checks the text against the
// application's identifier and the accepted path is kept as text.
Result<std::string> temporary_folder(const Call& call, const json& args, std::string_view key) {
  auto path = optional_text(args, key, call);
  if (!path) return failure(path.error());
  if (!*path) return std::string();
  auto owned = owned_path(**path, call.app.context().configuration.identity.identifier);
  if (!owned) return failure(owned.error());
  return owned->string();
}

using TrayBody = std::function<Result<json>(TrayResource& tray, Call& call, const json& args)>;

// Each per-icon command first needs an unsigned "rid" that resource_of resolves to a TrayResource;
// either failure answers before the body runs.
PluginCommand on_tray(std::string name, TrayBody body) {
  return answering(std::move(name), [body = std::move(body)](Call& call, const json& args) -> Result<json> {
    auto id = id_argument(args, "rid", call);
    if (!id) return failure(id.error());
    auto tray = resource_of<TrayResource>(AppCore::of(call.app), *id);
    if (!tray) return failure(tray.error());
    return body(**tray, call, args);
  });
}

Result<json> create(Call& call, const json& args) {
  AppCore& app = AppCore::of(call.app);
  auto id = optional_text(args, "id", call);
  if (!id) return failure(id.error());
  // Without an id, the name is built from next_id + 1: with next_id 4 it is "tray-5".
  std::string name = id->value_or("tray-" + std::to_string(app.next_id + 1));
  // Ids are unique among tray icons: a second icon with the same name is refused.
  if (find_tray(app, name)) return failure("Une icône de notification « " + name + " » existe déjà.");
  auto image = icon_argument(call, args, "icon");
  if (!image) return failure(image.error());
  auto menu = menu_argument(call, args);
  if (!menu) return failure(menu.error());
  auto on_left = flag_argument(args, "menuOnLeftClick", call, true);
  if (!on_left) return failure(on_left.error());
  auto as_template = flag_argument(args, "iconAsTemplate", call, false);
  if (!as_template) return failure(as_template.error());
  if (*as_template) return failure("La commande plugin:tray|new ne prend pas iconAsTemplate sous Linux : " + std::string(kTemplateIcons) + ".");
  auto tooltip = optional_text(args, "tooltip", call);
  // Both texts are read before either is checked, so a bad tooltip is reported even when the title
  // is also bad.
  auto title = optional_text(args, "title", call);
  if (!tooltip) return failure(tooltip.error());
  if (!title) return failure(title.error());
  auto folder = temporary_folder(call, args, "tempDirPath");
  if (!folder) return failure(folder.error());

  // Every argument has been checked by this point, so a refused call leaves no icon behind.
  auto tray = make_tray(app, name);
  set_image(*tray, image->get());
  tray->menu = *menu;
  tray->menu_on_left_click = *on_left;
  tray->temporary_folder = *folder;
  if (*tooltip) gtk_status_icon_set_tooltip_text(tray->icon, (*tooltip)->c_str());
  if (*title) gtk_status_icon_set_title(tray->icon, (*title)->c_str());
  // The icon becomes a resource last; its number and its name are both answered.
  const std::uint64_t rid = add_resource(app, tray);
  return json{{"rid", rid}, {"id", name}};
}

std::vector<PluginCommand> commands() {
  return {
      answering("new", create),
      answering("get_by_id",
                [](Call& call, const json& args) -> Result<json> {
                  auto id = text_argument(args, "id", call);
                  if (!id) return failure(id.error());
                  std::uint64_t rid = 0;
                  // An unknown id answers null, not an error.
                  return find_tray(AppCore::of(call.app), *id, &rid) ? json(rid) : json(nullptr);
                }),
      answering("remove_by_id",
                [](Call& call, const json& args) -> Result<json> {
                  auto id = text_argument(args, "id", call);
                  if (!id) return failure(id.error());
                  AppCore& app = AppCore::of(call.app);
                  std::uint64_t rid = 0;
                  // Erasing drops the application's reference; when it was the last one, the
                  // destructor hides and releases the icon. An unknown id is no error.
                  if (find_tray(app, *id, &rid)) app.resources.erase(rid);
                  return nullptr;
                }),
      on_tray("set_icon",
              [](TrayResource& tray, Call& call, const json& args) -> Result<json> {
                auto image = icon_argument(call, args, "icon");
                if (!image) return failure(image.error());
                set_image(tray, image->get());
                return nullptr;
              }),
      on_tray("set_menu",
              [](TrayResource& tray, Call& call, const json& args) -> Result<json> {
                auto menu = menu_argument(call, args);
                if (!menu) return failure(menu.error());
                tray.menu = *menu;
                return nullptr;
              }),
      on_tray("set_tooltip",
              [](TrayResource& tray, Call& call, const json& args) -> Result<json> {
                auto tooltip = optional_text(args, "tooltip", call);
                if (!tooltip) return failure(tooltip.error());
                // A null tooltip clears it.
                gtk_status_icon_set_tooltip_text(tray.icon, tooltip->has_value() ? (*tooltip)->c_str() : nullptr);
                return nullptr;
              }),
      on_tray("set_title",
              [](TrayResource& tray, Call& call, const json& args) -> Result<json> {
                auto title = optional_text(args, "title", call);
                if (!title) return failure(title.error());
                // A null title is set as the empty text.
                gtk_status_icon_set_title(tray.icon, title->has_value() ? (*title)->c_str() : "");
                return nullptr;
              }),
      on_tray("set_visible",
              [](TrayResource& tray, Call& call, const json& args) -> Result<json> {
                // An absent or null "visible" shows the icon.
                auto visible = flag_argument(args, "visible", call, true);
                if (!visible) return failure(visible.error());
                gtk_status_icon_set_visible(tray.icon, *visible);
                return nullptr;
              }),
      // The toolkit hands the icon to the tray host itself; no file is written there,
      // but the folder is checked and kept as the page asked.
      on_tray("set_temp_dir_path",
              [](TrayResource& tray, Call& call, const json& args) -> Result<json> {
                auto folder = temporary_folder(call, args, "path");
                if (!folder) return failure(folder.error());
                tray.temporary_folder = *folder;
                return nullptr;
              }),
      on_tray("set_show_menu_on_left_click",
              [](TrayResource& tray, Call& call, const json& args) -> Result<json> {
                // An absent or null "onLeft" turns the left-click menu on.
                auto on_left = flag_argument(args, "onLeft", call, true);
                if (!on_left) return failure(on_left.error());
                tray.menu_on_left_click = *on_left;
                return nullptr;
              }),
      unsupported("tray", "set_icon_as_template", kTemplateIcons),
      unsupported("tray", "set_icon_with_as_template", kTemplateIcons),
  };
}

class TrayPlugin : public TablePlugin {
 public:
  TrayPlugin() : TablePlugin("tray", commands()) {}

  // The configured icons wait for the toolkit; the first is "main" unless it is named.
  Result<void> initialize(AppHandle handle) override {
    AppCore& app = AppCore::of(handle);
    // One icon per configured tray entry: index 0 is named "main", index 1 "tray-1", index 2
    // "tray-2", and so on.
    for (std::size_t i = 0; i < app.context.configuration.tray.size(); ++i) {
      const bool on_left = app.context.configuration.tray[i].menu_on_left_click;
      std::string id = i == 0 ? "main" : "tray-" + std::to_string(i);
      // Creation waits in on_loop_ready because, per the file's own header, the icons are made
      // once the toolkit runs; on_left and id are copied into each callback.
      app.on_loop_ready.push_back([&app, on_left, id = std::move(id)] {
        auto tray = make_tray(app, id);
        // Each configured icon gets the same context image, and only when its RGBA data is not
        // empty; otherwise it starts without a picture.
        if (!app.context.tray_icon.rgba.empty()) {
          auto image = image_of(app.context.tray_icon);
          set_image(*tray, image.get());
        }
        tray->menu_on_left_click = on_left;
        add_resource(app, tray);
      });
    }
    return {};
  }
};

}  // namespace

// Each call makes a fresh plugin with its own command table.
std::unique_ptr<Plugin> tray_plugin() { return std::make_unique<TrayPlugin>(); }

}  // namespace qv::framework::plugins

// Ends the deprecation suppression begun at the top of the file.
G_GNUC_END_IGNORE_DEPRECATIONS
