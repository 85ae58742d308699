// Opening a link or an address with the desktop's default handler: the open command,
// and the addresses the windows refused to navigate to after a click. Nothing here runs
// a program by name or goes through a shell.
#include <gio/gio.h>

#include <cstdio>
#include <regex>

#include "framework/app_core.hpp"
#include "framework/plugins.hpp"
#include "framework/plugins/plugin_table.hpp"

namespace qv::framework {
namespace {

using nlohmann::json;

// What open accepts: a mail, telephone or web address with at least a word character
// after the scheme and one character more.
bool may_open(const std::string& address) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(address, pattern);
}

class ShellPlugin : public plugins::TablePlugin {
 public:
  explicit ShellPlugin(Launcher launcher)
      : TablePlugin("shell", commands(launcher)), launcher_(std::move(launcher)) {}

  Result<void> initialize(AppHandle app) override {
    app.set_external_navigation_handler([launcher = launcher_](const ExternalNavigation& navigation) {
      // A page that leaves by itself (a frame, a redirect, a script) opens nothing.
      if (navigation.user_gesture && may_open(navigation.uri)) {
        if (auto opened = launcher(navigation.uri); !opened) {
          std::fprintf(stderr, "[shell] %s\n", opened.error().c_str());
        }
      }
    });
    return {};
  }

 private:
  static std::vector<plugins::PluginCommand> commands(const Launcher& launcher) {
    return {plugins::answering("open", [launcher](Call& call, const json& args) -> Result<json> {
      auto path = plugins::text_argument(args, "path", call);
      if (!path) return failure(path.error());
      if (const auto with = args.find("with"); with != args.end() && !with->is_null()) {
        return failure("Ouverture refusée : le programme ne lance aucune application nommée par la page.");
      }
      if (!may_open(*path)) {
        return failure("Ouverture refusée : seules les adresses http://, https://, mailto: et tel: s'ouvrent (" +
                       *path + ").");
      }
      auto opened = launcher(*path);
      if (!opened) return failure(opened.error());
      return nullptr;
    })};
  }

  Launcher launcher_;
};

}  // namespace

Launcher desktop_launcher() {
  return [](const std::string& address) -> Result<void> {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
    std::string text = error ? error->message : "aucun programme ne prend cette adresse";
    if (error) g_error_free(error);
    return failure("Ouverture de " + address + " impossible : " + text);
  };
}

std::unique_ptr<Plugin> shell_plugin(Launcher launcher) { return std::make_unique<ShellPlugin>(std::move(launcher)); }

}  // namespace qv::framework
