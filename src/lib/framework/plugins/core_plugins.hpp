#pragma once
// Inside of the framework: its own plugins, which every application has.

#include <memory>
#include <vector>

#include "framework/plugin.hpp"

namespace qv::framework::plugins {

std::unique_ptr<Plugin> app_plugin();
std::unique_ptr<Plugin> event_plugin();
std::unique_ptr<Plugin> image_plugin();
std::unique_ptr<Plugin> menu_plugin();
std::unique_ptr<Plugin> path_plugin();
std::unique_ptr<Plugin> resources_plugin();
std::unique_ptr<Plugin> tray_plugin();
std::unique_ptr<Plugin> webview_plugin();
std::unique_ptr<Plugin> window_plugin();

}  // namespace qv::framework::plugins

namespace qv::framework {

// The framework's plugins, in the order of their manifests.
inline std::vector<std::unique_ptr<Plugin>> core_plugins() {
  std::vector<std::unique_ptr<Plugin>> list;
  list.push_back(plugins::app_plugin());
  list.push_back(plugins::event_plugin());
  list.push_back(plugins::image_plugin());
  list.push_back(plugins::menu_plugin());
  list.push_back(plugins::path_plugin());
  list.push_back(plugins::resources_plugin());
  list.push_back(plugins::tray_plugin());
  list.push_back(plugins::webview_plugin());
  list.push_back(plugins::window_plugin());
  return list;
}

}  // namespace qv::framework
