// Menus the page builds from numbered entries: menus and submenus holding items, check
// items, items with an icon and predefined items (edit commands, window commands, quit,
// about). A menu is shown at the pointer (popup), becomes a window's menu bar or a tray
// icon's menu; activating an item emits "menu-event" with the item's id. The menu roles
// of macOS (application, help and window menus of the menu bar) have no counterpart here.
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "framework/plugins/core_plugins.hpp"
#include "framework/plugins/menus.hpp"
#include "framework/plugins/plugin_table.hpp"

namespace qv::framework::plugins {
namespace {

using nlohmann::json;
using Kind = MenuEntry::Kind;

// Reason given by the three commands below that ask for menu roles this desktop lacks.
constexpr std::string_view kMacMenuRoles = "ce rôle de menu n'existe que sur macOS";

// ---- the toolkit side ----------------------------------------------------------------

struct Activation {
  // One per connected item, made on the heap in build_item and deleted by the handler's destroy
  // notifier. The AppCore pointer is raw, so the app has to outlive the menu widgets.
  AppCore* app;
  // Weak, so a widget never keeps its entry alive; once every owner of the entry has dropped it,
  // activating the item does nothing.
  std::weak_ptr<MenuEntry> entry;
};

// The window holding focus; if none has it, the first window; with no windows at all, null.
// Windows whose toolkit widget is missing are skipped in the search but can still be the fallback.
std::shared_ptr<WindowCore> active_window(AppCore& app) {
  for (const auto& window : app.windows) {
    if (window->window && gtk_window_is_active(GTK_WINDOW(window->window))) return window;
  }
  return app.windows.empty() ? nullptr : app.windows.front();
}

// Carries out a predefined item's action by name. Quit needs no window and about can go without a
// parent, so both come before the window check. An unknown action, or one that needs a window when
// none exists, does nothing. Separators never arrive here, because build_item gives them no
// handler.
void run_predefined(AppCore& app, const std::string& action) {
  if (action == "quit") return app.quit(0, false);
  auto window = active_window(app);
  if (action == "about") {
    gtk_show_about_dialog(window && window->window ? GTK_WINDOW(window->window) : nullptr, "program-name",
                          app.context.configuration.identity.product_name.c_str(), "version",
                          app.context.configuration.identity.version.c_str(), nullptr);
    return;
  }
  // Every action below works on a window, so without one it is dropped.
  if (!window || !window->window) return;
  GtkWindow* gtk = GTK_WINDOW(window->window);
  // Maps action names to WebKit editing commands, which run on the view of the active window, so
  // they act on whatever page has focus.
  static const std::pair<std::string_view, const char*> kEditing[] = {
      {"copy", WEBKIT_EDITING_COMMAND_COPY}, {"cut", WEBKIT_EDITING_COMMAND_CUT},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"selectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO}};
  for (const auto& [name, command] : kEditing) {
    if (action == name) return webkit_web_view_execute_editing_command(window->view, command);
  }
  if (action == "minimize") return gtk_window_iconify(gtk);
  if (action == "maximize") {
    // Toggles: a maximized window is restored, any other window is maximized.
    return gtk_window_is_maximized(gtk) ? gtk_window_unmaximize(gtk) : gtk_window_maximize(gtk);
  }
  if (action == "fullscreen") {
    // The fullscreen state is read from the native window. If that window does not exist yet, the
    // state counts as not fullscreen, so the window goes fullscreen.
    GdkWindow* native = gtk_widget_get_window(window->window);
    const bool full = native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
    return full ? gtk_window_unfullscreen(gtk) : gtk_window_fullscreen(gtk);
  }
  // Acts as if the user had pressed the window's close button.
  if (action == "closeWindow") gtk_window_close(gtk);
}

// Handler for "activate" on every item except separators and submenus.
void on_item_activated(GtkMenuItem* item, gpointer data) {
  auto& activation = *static_cast<Activation*>(data);
  auto entry = activation.entry.lock();
  if (!entry) return;
  // Copies the toggled state from the widget into the model first, so a later is_checked call sees
  // the user's click.
  if (entry->kind == Kind::check) entry->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  // Predefined items run here and never emit "menu-event". Every other item reports its string id,
  // which is either given by the page or generated in add_entry.
  if (entry->kind == Kind::predefined) return run_predefined(*activation.app, entry->predefined);
  activation.app->handle().emit("menu-event", json{{"id", entry->id}});
}

// "CmdOrCtrl+Shift+Q" gives Q with Control and Shift.
bool parse_accelerator(std::string_view text, guint& key, GdkModifierType& modifiers) {
  // Both outputs are reset, so values from an earlier call never carry into this parse.
  key = 0;
  modifiers = GdkModifierType(0);
  std::size_t start = 0;
  // Splits at each '+' that comes at least one character after the start of a part. Every part
  // except the last must be a modifier. Trace of "Ctrl++": the first '+' is at 4, so the part is
  // "Ctrl" and start becomes 5. No '+' is found from 6 on, so the last part is "+". Empty text
  // gives one empty last part, which matches no key and is refused.
  while (start <= text.size()) {
    const std::size_t plus = text.find('+', start + 1);  // "Ctrl++" names the key "+"
    const std::string part(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    std::string lower = part;
    // A lowercased copy for case-insensitive matching. `part` keeps its original case for the
    // F-key names.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool last = plus == std::string_view::npos;
    if (!last) {
      // On this desktop CmdOrCtrl means Control, while cmd, command and meta mean Super.
      if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control") {
        modifiers = GdkModifierType(modifiers | GDK_CONTROL_MASK);
      } else if (lower == "shift") {
        modifiers = GdkModifierType(modifiers | GDK_SHIFT_MASK);
      } else if (lower == "alt" || lower == "option") {
        modifiers = GdkModifierType(modifiers | GDK_MOD1_MASK);
      } else if (lower == "super" || lower == "cmd" || lower == "command" || lower == "meta") {
        modifiers = GdkModifierType(modifiers | GDK_SUPER_MASK);
      } else {
        // Any unknown modifier word makes the whole accelerator unreadable.
        return false;
      }
      start = plus + 1;
      continue;
    }
    // Spoken key names mapped to the toolkit's key names. Matching uses the lowercased part, so
    // "PageUp" and "pageup" both work.
    static const std::pair<std::string_view, const char*> kNames[] = {
        {"enter", "Return"}, {"return", "Return"}, {"esc", "Escape"}, {"escape", "Escape"}, {"space", "space"},
        {"tab", "Tab"}, {"backspace", "BackSpace"}, {"delete", "Delete"}, {"up", "Up"}, {"down", "Down"},
        {"left", "Left"}, {"right", "Right"}, {"home", "Home"}, {"end", "End"}, {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"}, {"plus", "plus"}, {"minus", "minus"}};
    // A one-byte key is lowercased before lookup: "CmdOrCtrl+Shift+Q" gives the key q, and Shift
    // travels as a modifier. A multi-byte character such as "é" is longer than one byte, falls
    // into the name search and is refused.
    if (part.size() == 1) {
      key = gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(part[0]))));
    } else {
      for (const auto& [name, keyval] : kNames) {
        if (lower == name) key = gdk_keyval_from_name(keyval);
      }
      // Function keys: "f5" becomes "F5" and "F12" stays "F12". Other words starting with f, such
      // as "foo", become names the toolkit does not know and are refused on the next line.
      if (key == 0 && lower.size() >= 2 && lower[0] == 'f') key = gdk_keyval_from_name(("F" + part.substr(1)).c_str());
    }
    // gdk_keyval_from_name returns VoidSymbol for unknown names, so that value is refused as well
    // as zero.
    return key != 0 && key != GDK_KEY_VoidSymbol;
  }
  return false;
}

// Builds the widget for one entry, recursing through build_menu for submenus. An underscore in the
// text marks the mnemonic, as in "_Fichier". An Icon entry without an image is drawn as a plain
// item.
GtkWidget* build_item(AppCore& app, const std::shared_ptr<MenuEntry>& entry, GtkAccelGroup* accelerators) {
  // A separator gets no handler and no accelerator.
  if (entry->kind == Kind::predefined && entry->predefined == "separator") return gtk_separator_menu_item_new();
  GtkWidget* item = nullptr;
  if (entry->kind == Kind::check) {
    item = gtk_check_menu_item_new_with_mnemonic(entry->text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry->checked);
  } else if (entry->kind == Kind::icon && entry->icon) {
    // Menu item images are gone from the toolkit's own items; a box holds icon and text.
    item = gtk_menu_item_new();
    // The icon and the text sit 6 pixels apart.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // pixbuf() hands over a new reference and the scaled copy is another one. The image widget
    // takes its own reference, so both are released here. Scaling to 16 by 16 ignores the aspect
    // ratio: a 32 by 16 image comes out squashed.
    GdkPixbuf* pixbuf = entry->icon->pixbuf();
    GdkPixbuf* small = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(small));
    g_object_unref(small);
    g_object_unref(pixbuf);
    // The label is linked to the item so it shows the item's accelerator, like the labels of the
    // toolkit's own items. The underscore in its text is read as a mnemonic.
    GtkWidget* label = gtk_accel_label_new(entry->text.c_str());
    gtk_label_set_use_underline(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    // Packed at the end with expand, so the label fills the space after the icon.
    gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
  } else {
    item = gtk_menu_item_new_with_mnemonic(entry->text.c_str());
  }
  // A disabled item is still built, only greyed out.
  gtk_widget_set_sensitive(item, entry->enabled);
  // A submenu only opens its child menu: it gets no accelerator and no activation handler, so it
  // never emits an event.
  if (entry->kind == Kind::submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(app, *entry, accelerators));
    return item;
  }
  guint key = 0;
  GdkModifierType modifiers{};
  // Popups pass no group, so shortcuts work only through menu bars. An accelerator that does not
  // parse is skipped here, because create and set_accelerator already refuse unreadable text.
  if (accelerators && !entry->accelerator.empty() && parse_accelerator(entry->accelerator, key, modifiers)) {
    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
  }
  // The Activation is deleted by the destroy notifier when the handler goes away with the widget.
  g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activated), new Activation{&app, entry},
                        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
  return item;
}

// Makes every window's menu bar again from its menu, after the page changed a menu.
void refresh_menu_bars(AppCore& app) {
  for (const auto& window : app.windows) {
    // Only windows that have a content box can carry a bar.
    if (!window->content) continue;
    // The old bar is thrown away and the whole bar is rebuilt, even if the change touched an entry
    // this window does not show.
    if (window->menu_bar) gtk_widget_destroy(window->menu_bar);
    window->menu_bar = nullptr;
    // window->menu is a generic resource; anything that is not a menu entry gives the window no
    // bar.
    auto menu = std::dynamic_pointer_cast<MenuEntry>(window->menu);
    if (!menu) continue;
    // The accelerator group is made once per window and kept across rebuilds.
    if (!window->accelerators) {
      window->accelerators = gtk_accel_group_new();
      gtk_window_add_accel_group(GTK_WINDOW(window->window), window->accelerators);
    }
    window->menu_bar = gtk_menu_bar_new();
    // Each direct child of the menu becomes a bar item, and submenus drop down from it.
    for (const auto& entry : menu->items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(window->menu_bar), build_item(app, entry, window->accelerators));
    }
    gtk_box_pack_start(GTK_BOX(window->content), window->menu_bar, FALSE, FALSE, 0);
    gtk_widget_show_all(window->menu_bar);
  }
}

// ---- the model -----------------------------------------------------------------------

std::shared_ptr<MenuEntry> add_entry(AppCore& app, Kind kind, std::string id) {
  // Entry ids are not checked for duplicates. When two entries share an id, find_by_id returns
  // whichever comes first in its walk.
  auto entry = std::make_shared<MenuEntry>();
  entry->kind = kind;
  // An empty id becomes "menu-" followed by one more than app.next_id, read before add_resource
  // registers the entry.
  entry->id = id.empty() ? "menu-" + std::to_string(app.next_id + 1) : std::move(id);
  // The number is stored in the entry so commands can report it and find its owning pointer in
  // app.resources again.
  entry->rid = add_resource(app, entry);
  return entry;
}

// Only menus and submenus hold items. This test decides whether create keeps "items" and which
// commands are open to an entry.
bool is_container(const MenuEntry& entry) { return entry.kind == Kind::menu || entry.kind == Kind::submenu; }

// The reverse of the names accepted by create. The return after the switch covers values outside
// the enumeration.
std::string kind_name(Kind kind) {
  switch (kind) {
    case Kind::menu: return "Menu";
    case Kind::submenu: return "Submenu";
    case Kind::item: return "MenuItem";
    case Kind::check: return "Check";
    case Kind::icon: return "Icon";
    case Kind::predefined: return "Predefined";
  }
  return "MenuItem";
}

// The predefined items this desktop can carry out, with their default texts.
constexpr std::pair<std::string_view, std::string_view> kPredefined[] = {
    {"separator", ""},          {"copy", "_Copier"},      {"cut", "Co_uper"},       {"paste", "C_oller"},
    {"selectAll", "_Tout sélectionner"}, {"undo", "_Annuler"}, {"redo", "_Rétablir"}, {"minimize", "_Réduire"},
    {"maximize", "A_grandir"},  {"fullscreen", "_Plein écran"}, {"closeWindow", "_Fermer la fenêtre"},
    {"quit", "_Quitter"},       {"about", "À _propos"}};

// An entry is named by its number, or by {rid, kind} as the entries listing gives it.
std::optional<std::uint64_t> entry_number(const json& value) {
  // Accepts a bare number or the {rid, kind, id} object from entry_json, which is read through its
  // "rid". For example {"rid": 7, "kind": "Check", "id": "x"} gives 7. Negative, fractional and
  // non-number values give nothing.
  const json& number = value.is_object() && value.contains("rid") ? value["rid"] : value;
  if (!number.is_number_unsigned()) return std::nullopt;
  return number.get<std::uint64_t>();
}

// A missing or null key gives an empty list. The first bad element, unknown number or top-level
// Menu fails the whole call, so nothing is returned in part. The same entry may appear twice in
// the list and may also already belong to other menus.
Result<std::vector<std::shared_ptr<MenuEntry>>> entries_argument(Call& call, const json& args, std::string_view key) {
  std::vector<std::shared_ptr<MenuEntry>> entries;
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return entries;
  if (!found->is_array()) return invalid_argument(key, call, "expected a sequence of menu entry numbers");
  for (const json& item : *found) {
    const auto number = entry_number(item);
    if (!number) return invalid_argument(key, call, "expected a sequence of menu entry numbers");
    auto entry = resource_of<MenuEntry>(AppCore::of(call.app), *number);
    if (!entry) return failure(entry.error());
    if ((*entry)->kind == Kind::menu) return failure("Un menu ne se range pas dans un autre ; un sous-menu, si.");
    entries.push_back(*entry);
  }
  return entries;
}

// Every option is checked before add_entry runs, so a failing call registers no resource. Returns
// [rid, id].
Result<json> create(Call& call, const json& args) {
  AppCore& app = AppCore::of(call.app);
  auto kind_text = text_argument(args, "kind", call);
  if (!kind_text) return failure(kind_text.error());
  // A missing "options" counts as an empty map; a value that is present but not a map, null
  // included, is refused.
  const json options = args.value("options", json::object());
  if (!options.is_object()) return invalid_argument("options", call, "expected a map");
  static const std::pair<std::string_view, Kind> kKinds[] = {{"Menu", Kind::menu},       {"Submenu", Kind::submenu},
                                                              {"MenuItem", Kind::item},   {"Check", Kind::check},
                                                              {"Icon", Kind::icon},       {"Predefined", Kind::predefined}};
  std::optional<Kind> kind;
  for (const auto& [name, value] : kKinds) {
    if (*kind_text == name) kind = value;
  }
  if (!kind) return failure("Sorte d'entrée de menu inconnue « " + *kind_text + " ».");
  auto id = optional_text(options, "id", call);
  auto text = optional_text(options, "text", call);
  auto accelerator = optional_text(options, "accelerator", call);
  // Entries are enabled and unchecked unless the options say otherwise.
  auto enabled = flag_argument(options, "enabled", call, true);
  auto checked = flag_argument(options, "checked", call, false);
  if (!id) return failure(id.error());
  if (!text) return failure(text.error());
  if (!accelerator) return failure(accelerator.error());
  if (!enabled) return failure(enabled.error());
  if (!checked) return failure(checked.error());
  guint key = 0;
  GdkModifierType modifiers{};
  // Here the accelerator is only checked for readability. It is stored as text and parsed again
  // each time the item is built.
  if (*accelerator && !parse_accelerator(**accelerator, key, modifiers)) {
    return failure("Raccourci illisible « " + **accelerator + " ».");
  }
  std::string predefined;
  // Only Predefined entries need "item", and it must be one of the names in kPredefined; any other
  // name is refused.
  if (*kind == Kind::predefined) {
    auto item = text_argument(options, "item", call);
    if (!item) return failure(item.error());
    for (const auto& [name, label] : kPredefined) {
      if (*item == name) predefined = name;
    }
    if (predefined.empty()) return failure("L'entrée prédéfinie « " + *item + " » n'existe pas sous Linux.");
  }
  // "icon" and "items" are checked for every kind. The icon is drawn only for Icon entries, and
  // the items are kept only for containers.
  auto icon = icon_argument(call, options, "icon");
  if (!icon) return failure(icon.error());
  auto items = entries_argument(call, options, "items");
  if (!items) return failure(items.error());

  auto entry = add_entry(app, *kind, id->value_or(""));
  entry->text = text->value_or("");
  // The default label applies only when no text was given at all. An explicit empty text stays
  // empty.
  if (*kind == Kind::predefined && !*text) {
    for (const auto& [name, label] : kPredefined) {
      if (predefined == name) entry->text = label;
    }
  }
  entry->enabled = *enabled;
  entry->checked = *checked;
  entry->accelerator = accelerator->value_or("");
  entry->icon = *icon;
  entry->predefined = predefined;
  if (is_container(*entry)) entry->items = std::move(*items);
  return json::array({entry->rid, entry->id});
}

using EntryBody = std::function<Result<json>(MenuEntry& entry, Call& call, const json& args)>;

// A command on one entry; one that changes it redraws the menu bars afterwards.
PluginCommand on_entry(std::string name, EntryBody body, bool changes = false, bool containers_only = false) {
  // The body runs only on an existing entry of the right sort. The menu bars are redrawn only when
  // the body succeeds.
  return answering(std::move(name), [=](Call& call, const json& args) -> Result<json> {
    auto id = id_argument(args, "rid", call);
    if (!id) return failure(id.error());
    AppCore& app = AppCore::of(call.app);
    auto entry = resource_of<MenuEntry>(app, *id);
    if (!entry) return failure(entry.error());
    if (containers_only && !is_container(**entry)) {
      return failure("Ressource " + std::to_string(*id) + " : ce n'est ni un menu ni un sous-menu.");
    }
    auto result = body(**entry, call, args);
    if (result && changes) refresh_menu_bars(app);
    return result;
  });
}

// Accepts an integral number from 0 to limit, limit included. With limit 3, the value 3 passes,
// while 2.5 and -1 fail. The range test comes first, so the cast to size_t never sees a negative
// or too-large double.
Result<std::size_t> position_argument(const json& args, const Call& call, std::size_t limit) {
  auto position = number_argument(args, "position", call);
  if (!position) return failure(position.error());
  if (*position < 0 || *position > static_cast<double>(limit) || *position != static_cast<double>(static_cast<std::size_t>(*position))) {
    return failure("Position " + json(*position).dump() + " hors du menu (0 à " + std::to_string(limit) + ").");
  }
  return static_cast<std::size_t>(*position);
}

// Depth first in item order, looking into submenus. The menu passed in is not itself compared. The
// walk ends only because refuse_cycles keeps menus free of loops.
std::shared_ptr<MenuEntry> find_by_id(const MenuEntry& menu, std::string_view id) {
  for (const auto& entry : menu.items) {
    if (entry->id == id) return entry;
    if (entry->kind == Kind::submenu) {
      if (auto found = find_by_id(*entry, id)) return found;
    }
  }
  return nullptr;
}

// The form entry_number accepts back.
json entry_json(const MenuEntry& entry) { return {{"rid", entry.rid}, {"kind", kind_name(entry.kind)}, {"id", entry.id}}; }

// Builds a fresh tree on every call, with nothing shared: 1 menu, 4 submenus and 2 + 8 + 5 + 1 =
// 16 predefined entries, so 21 new resources. "closeWindow" appears as two separate entries.
// Returns [rid, id] like create.
Result<json> create_default(Call& call, const json&) {
  AppCore& app = AppCore::of(call.app);
  const auto predefined = [&](std::string_view action) {
    auto entry = add_entry(app, Kind::predefined, "");
    entry->predefined = action;
    for (const auto& [name, label] : kPredefined) {
      if (action == name) entry->text = label;
    }
    return entry;
  };
  const auto submenu = [&](std::string text, std::initializer_list<std::string_view> actions) {
    auto entry = add_entry(app, Kind::submenu, "");
    entry->text = std::move(text);
    for (std::string_view action : actions) entry->items.push_back(predefined(action));
    return entry;
  };
  auto menu = add_entry(app, Kind::menu, "");
  menu->items = {submenu("_Fichier", {"closeWindow", "quit"}),
                 submenu("É_dition", {"undo", "redo", "separator", "cut", "copy", "paste", "separator", "selectAll"}),
                 submenu("_Fenêtre", {"minimize", "maximize", "fullscreen", "separator", "closeWindow"}),
                 submenu("_Aide", {"about"})};
  return json::array({menu->rid, menu->id});
}

// Whether `target` is `from` itself or lies anywhere below it. Walked with a list rather
// than by recursion, and each container once, so shared entries cost nothing extra.
bool reaches(const MenuEntry& from, const MenuEntry& target) {
  std::vector<const MenuEntry*> waiting{&from};
  std::unordered_set<const MenuEntry*> seen;
  while (!waiting.empty()) {
    const MenuEntry* entry = waiting.back();
    waiting.pop_back();
    // The target is compared before the seen check, so even a container already walked is still
    // matched against it.
    if (entry == &target) return true;
    if (!seen.insert(entry).second) continue;
    for (const auto& item : entry->items) waiting.push_back(item.get());
  }
  return false;
}

// Building, showing or searching a menu walks down its entries, so a menu placed inside
// itself (directly or through its submenus) would never end: such an insertion is refused.
Result<void> refuse_cycles(const MenuEntry& menu, const std::vector<std::shared_ptr<MenuEntry>>& items) {
  // Inserting an item closes a loop when the receiving menu is the item itself or lies below it.
  // For example, if A holds B, appending A to B is refused because B is reached from A.
  for (const auto& item : items) {
    if (reaches(*item, menu)) {
      return failure("Entrée de menu refusée : « " + item->id + " » se retrouverait à l'intérieur d'elle-même.");
    }
  }
  return {};
}

std::vector<PluginCommand> commands() {
  // Shared by append, prepend and insert. The given entries go in together, in their given order,
  // at the position, which defaults to the end. The inserted entries stay in any other menus that
  // already hold them.
  const auto insert_at = [](MenuEntry& menu, Call& call, const json& args, std::optional<std::size_t> at) -> Result<json> {
    auto items = entries_argument(call, args, "items");
    if (!items) return failure(items.error());
    if (auto acyclic = refuse_cycles(menu, *items); !acyclic) return failure(acyclic.error());
    const std::size_t position = at.value_or(menu.items.size());
    menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), items->begin(), items->end());
    return nullptr;
  };
  return {
      answering("new", create),
      answering("create_default", create_default),
      on_entry("append", [insert_at](MenuEntry& m, Call& c, const json& a) { return insert_at(m, c, a, std::nullopt); },
               true, true),
      on_entry("prepend", [insert_at](MenuEntry& m, Call& c, const json& a) { return insert_at(m, c, a, 0); }, true, true),
      on_entry("insert",
               [insert_at](MenuEntry& m, Call& c, const json& a) -> Result<json> {
                 // The limit is the current size, so inserting at the very end is allowed.
                 auto position = position_argument(a, c, m.items.size());
                 if (!position) return failure(position.error());
                 return insert_at(m, c, a, *position);
               },
               true, true),
      on_entry("remove",
               [](MenuEntry& menu, Call& call, const json& args) -> Result<json> {
                 // Takes a number or an entry object. Every occurrence of that entry directly in
                 // this menu is removed, but not those inside its submenus. An absent entry is no
                 // error, and the entry stays a registered resource.
                 const auto item = entry_number(args.value("item", json(nullptr)));
                 if (!item) return invalid_argument("item", call, "expected a menu entry number");
                 std::erase_if(menu.items, [&](const auto& entry) { return entry->rid == *item; });
                 return nullptr;
               },
               true, true),
      on_entry("remove_at",
               [](MenuEntry& menu, Call& call, const json& args) -> Result<json> {
                 // An empty menu answers null without reading the position. Otherwise the last
                 // index is the limit: with 3 items, positions 0 to 2 are valid.
                 if (menu.items.empty()) return json(nullptr);
                 auto position = position_argument(args, call, menu.items.size() - 1);
                 if (!position) return failure(position.error());
                 auto removed = menu.items[*position];
                 menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(*position));
                 return entry_json(*removed);
               },
               true, true),
      on_entry("items",
               [](MenuEntry& menu, Call&, const json&) -> Result<json> {
                 // Lists direct children only, with no descent into submenus.
                 json list = json::array();
                 for (const auto& entry : menu.items) list.push_back(entry_json(*entry));
                 return list;
               },
               false, true),
      on_entry("get",
               [](MenuEntry& menu, Call& call, const json& args) -> Result<json> {
                 // Unlike items, this searches nested submenus too, and answers null when no entry
                 // has the id.
                 auto id = text_argument(args, "id", call);
                 if (!id) return failure(id.error());
                 auto found = find_by_id(menu, *id);
                 return found ? entry_json(*found) : json(nullptr);
               },
               false, true),
      on_entry("popup",
               [](MenuEntry& menu, Call& call, const json&) -> Result<json> {
                 // Each popup gets a fresh widget built from the current model, with no
                 // accelerators.
                 popup_menu(AppCore::of(call.app), menu);
                 return nullptr;
               },
               false, true),
      on_entry("set_as_window_menu",
               [](MenuEntry& menu, Call& call, const json& args) -> Result<json> {
                 // Without a "window" option, the calling window is used. A submenu can also
                 // become a menu bar, since the command only requires a container.
                 auto label = optional_text(args, "window", call);
                 if (!label) return failure(label.error());
                 AppCore& app = AppCore::of(call.app);
                 auto window = app.find_window(label->value_or(call.window));
                 if (!window || !window->window) return failure("Fenêtre « " + label->value_or(call.window) + " » introuvable.");
                 auto previous = std::dynamic_pointer_cast<MenuEntry>(window->menu);
                 // The window keeps the owning pointer from app.resources, which keeps the menu
                 // alive while it is shown. The entry was just found there, so at() finds it.
                 window->menu = app.resources.at(menu.rid);
                 refresh_menu_bars(app);
                 // Answers the number of the menu this one replaced, or null.
                 return previous ? json(previous->rid) : json(nullptr);
               },
               false, true),
      unsupported("menu", "set_as_app_menu", kMacMenuRoles),
      unsupported("menu", "set_as_help_menu_for_nsapp", kMacMenuRoles),
      unsupported("menu", "set_as_windows_menu_for_nsapp", kMacMenuRoles),
      on_entry("text", [](MenuEntry& e, Call&, const json&) -> Result<json> { return e.text; }),
      on_entry("set_text",
               [](MenuEntry& entry, Call& call, const json& args) -> Result<json> {
                 // Works on every kind of entry, and the new text shows the next time a menu is
                 // built.
                 auto text = text_argument(args, "text", call);
                 if (!text) return failure(text.error());
                 entry.text = *text;
                 return nullptr;
               },
               true),
      on_entry("is_enabled", [](MenuEntry& e, Call&, const json&) -> Result<json> { return e.enabled; }),
      on_entry("set_enabled",
               [](MenuEntry& entry, Call& call, const json& args) -> Result<json> {
                 // A missing flag counts as true, so the entry is enabled.
                 auto enabled = flag_argument(args, "enabled", call, true);
                 if (!enabled) return failure(enabled.error());
                 entry.enabled = *enabled;
                 return nullptr;
               },
               true),
      on_entry("is_checked", [](MenuEntry& e, Call&, const json&) -> Result<json> { return e.checked; }),
      on_entry("set_checked",
               [](MenuEntry& entry, Call& call, const json& args) -> Result<json> {
                 // The checked state changes here and also when the user clicks the item
                 // (on_item_activated).
                 if (entry.kind != Kind::check) return failure("Seule une entrée à cocher se coche.");
                 auto checked = flag_argument(args, "checked", call, false);
                 if (!checked) return failure(checked.error());
                 entry.checked = *checked;
                 return nullptr;
               },
               true),
      on_entry("set_accelerator",
               [](MenuEntry& entry, Call& call, const json& args) -> Result<json> {
                 // A missing or null accelerator clears the shortcut. The text is checked the same
                 // way as in create.
                 auto accelerator = optional_text(args, "accelerator", call);
                 if (!accelerator) return failure(accelerator.error());
                 guint key = 0;
                 GdkModifierType modifiers{};
                 if (*accelerator && !parse_accelerator(**accelerator, key, modifiers)) {
                   return failure("Raccourci illisible « " + **accelerator + " ».");
                 }
                 entry.accelerator = accelerator->value_or("");
                 return nullptr;
               },
               true),
      on_entry("set_icon",
               [](MenuEntry& entry, Call& call, const json& args) -> Result<json> {
                 // A null icon clears the image, and the item is then drawn as plain text.
                 if (entry.kind != Kind::icon) return failure("Seule une entrée à icône porte une icône.");
                 auto icon = icon_argument(call, args, "icon");
                 if (!icon) return failure(icon.error());
                 entry.icon = *icon;
                 return nullptr;
               },
               true),
  };
}

}  // namespace

// Makes a new toolkit menu from the model each time, recursing through build_item. With a group
// attached, the accelerators of the child items show and take effect.
GtkWidget* build_menu(AppCore& app, const MenuEntry& menu, GtkAccelGroup* accelerators) {
  GtkWidget* widget = gtk_menu_new();
  if (accelerators) gtk_menu_set_accel_group(GTK_MENU(widget), accelerators);
  for (const auto& entry : menu.items) gtk_menu_shell_append(GTK_MENU_SHELL(widget), build_item(app, entry, accelerators));
  return widget;
}

void popup_menu(AppCore& app, const MenuEntry& menu) {
  // The floating reference is taken over so the menu stays alive until the idle callback destroys
  // it and drops this reference.
  GtkWidget* widget = build_menu(app, menu, nullptr);
  g_object_ref_sink(widget);
  // The items are built hidden and must be shown.
  gtk_widget_show_all(widget);
  // The menu goes once it closes, after the activated item has run.
  g_signal_connect(widget, "deactivate", G_CALLBACK(+[](GtkWidget* closed, gpointer) {
                     g_idle_add([](gpointer data) -> gboolean {
                       gtk_widget_destroy(GTK_WIDGET(data));
                       g_object_unref(data);
                       return G_SOURCE_REMOVE;
                     }, closed);
                   }),
                   nullptr);
  // With no trigger event, the toolkit places the menu from the current event.
  gtk_menu_popup_at_pointer(GTK_MENU(widget), nullptr);
}

// A table plugin named "menu" that answers the commands listed in commands().
std::unique_ptr<Plugin> menu_plugin() { return std::make_unique<TablePlugin>("menu", commands()); }

}  // namespace qv::framework::plugins
