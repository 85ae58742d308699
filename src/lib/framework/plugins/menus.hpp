#pragma once
// Inside of the framework: the menus the page builds (menu|new, append, ...), kept as a
// model; the toolkit's menus are made from it when one is shown or attached.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app_core.hpp"
#include "framework/plugins/images.hpp"

namespace qv::framework::plugins {

class MenuEntry : public Resource {
 public:
  enum class Kind { menu, submenu, item, check, icon, predefined };
  Kind kind = Kind::item;
  std::uint64_t rid = 0;  // its number among the resources
  std::string id;  // the page's name for it, which "menu-event" reports
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // "CmdOrCtrl+Shift+Q"
  std::shared_ptr<ImageResource> icon;
  std::string predefined;  // what a predefined item does: "copy", "quit", "separator", ...
  std::vector<std::shared_ptr<MenuEntry>> items;  // of a menu or submenu
};

// A toolkit menu showing the entries; activating an item emits "menu-event" with its id
// (predefined items act themselves). `accelerators` (may be null) receives the
// items' keyboard shortcuts. The caller owns the floating widget.
GtkWidget* build_menu(AppCore& app, const MenuEntry& menu, GtkAccelGroup* accelerators);

// Shows the menu at the pointer.
void popup_menu(AppCore& app, const MenuEntry& menu);

}  // namespace qv::framework::plugins
