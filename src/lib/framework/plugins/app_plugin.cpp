// The application as the page may ask about it: its name, version and identifier from
// the context, the framework's own version, and that it opens several windows.
#include "framework/app_core.hpp"
#include "framework/plugins/core_plugins.hpp"
#include "framework/plugins/plugin_table.hpp"
#include "framework/version.hpp"

namespace qv::framework::plugins {
namespace {

using nlohmann::json;

std::string version_text(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

ValueBody from_context(json (*read)(const ApplicationContext&)) {
  return [read](Call& call, const json&) -> Result<json> { return read(call.app.context()); };
}

std::vector<PluginCommand> commands() {
  constexpr std::string_view kNoAppEvents = "le bureau ne transmet aucun événement propre à l'application";
  return {
      // The program runs from its build, not from a package this desktop could name.
      answering("bundle_type", [](Call&, const json&) -> Result<json> { return nullptr; }),
      answering("identifier", from_context([](const ApplicationContext& c) { return json(c.configuration.identity.identifier); })),
      answering("name", from_context([](const ApplicationContext& c) { return json(c.package.name); })),
      answering("version", from_context([](const ApplicationContext& c) { return json(version_text(c.package.version)); })),
      answering("framework_version", [](Call&, const json&) -> Result<json> { return std::string(kFrameworkVersion); }),
      answering("supports_multiple_windows", [](Call&, const json&) -> Result<json> { return true; }),
      unsupported("app", "register_listener", kNoAppEvents),
      unsupported("app", "remove_listener", kNoAppEvents),
  };
}

}  // namespace

std::unique_ptr<Plugin> app_plugin() { return std::make_unique<TablePlugin>("app", commands()); }

}  // namespace qv::framework::plugins
