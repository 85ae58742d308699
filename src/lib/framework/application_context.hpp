#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/asset_protocol.hpp"
#include "framework/authority.hpp"
#include "framework/window_config.hpp"

namespace qv::framework {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the web view's data folder
};

struct TrayConfig {
  std::string icon_path;
  bool menu_on_left_click = true;
};

struct SecurityConfig {
  std::string content_security_policy;
  std::vector<std::string> policy_exemptions;  // directives the framework never rewrites
  bool freeze_prototype = false;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::string licence_file;
};

struct AppConfiguration {
  Identity identity;
  std::vector<WindowConfig> windows;
  bool global_script_interface = true;
  std::vector<TrayConfig> tray;
  SecurityConfig security;
  std::string frontend_folder;
  BundleConfig bundle;
  nlohmann::json plugins = nlohmann::json::object();
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release, build;
  bool operator==(const SemanticVersion&) const = default;
};

// Reads "MAJOR.MINOR.PATCH[-pre][+build]".
Result<SemanticVersion> parse_semantic_version(std::string_view text);
// Precedence order: negative when a comes first, 0 when equal, positive otherwise.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// A square RGBA image (8 bits per channel, rows from the top) kept in read-only data.
struct IconImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// Everything fixed when the program is built, handed once to the framework's builder.
struct ApplicationContext {
  AppConfiguration configuration;
  PackageDetails package;
  IconImage default_window_icon;
  RuntimeAuthority authority;  // every "plugin:" command is checked against its capability
  AssetResolver assets;
  std::vector<std::string_view> global_scripts;  // run before the page's own scripts
  IconImage tray_icon;
};

}  // namespace qv::framework
