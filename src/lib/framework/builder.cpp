/*
 * Turns the settings stored by the chained setters into an application. Each setter only stores
 * its argument and returns the builder. build checks the context, puts the framework's plugins
 * ahead of the added ones and draws the channel key. It then moves every stored setting into a
 * shared AppCore and initialises each plugin with a handle to it before wrapping the core in an
 * App, so build uses up what the setters stored.
 */
#include "framework/builder.hpp"

#include <set>
#include <string>

#include "framework/app_core.hpp"
#include "framework/channel.hpp"
#include "framework/plugins/core_plugins.hpp"

namespace qv::framework {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::allow_automation(bool allowed) {
  automation_ = allowed;
  return *this;
}

Builder& Builder::developer_tools(bool enabled) {
  developer_tools_ = enabled;
  return *this;
}

Builder& Builder::worker_threads(ThreadStarter starter) {
  thread_starter_ = std::move(starter);
  return *this;
}

Builder& Builder::test_network(TestNetwork network) {
  test_network_ = std::move(network);
  return *this;
}

Builder& Builder::print_to_file(std::string path) {
  print_to_file_ = std::move(path);
  return *this;
}

Builder& Builder::dialog_service(std::unique_ptr<DialogService> service) {
  dialogs_ = std::move(service);
  return *this;
}

Builder& Builder::close_flush(CloseFlush flush) {
  close_flush_ = std::move(flush);
  return *this;
}

Builder& Builder::pages_without_channel(std::vector<std::string> path_globs) {
  pages_without_channel_ = std::move(path_globs);
  return *this;
}

Builder& Builder::on_web_process_end(WebProcessEndHook hook) {
  web_process_end_ = std::move(hook);
  return *this;
}

Result<App> Builder::build(ApplicationContext context) {
  if (!context.assets) return failure("le contexte ne fournit aucun contenu à servir");
  if (context.configuration.identity.identifier.empty()) return failure("l'identifiant de l'application est vide");
  // Labels must be non-empty and unique, and each window's address must pass window_start_uri, so
  // a bad configuration is refused before any core exists.
  std::set<std::string> labels;
  for (const WindowConfig& window : context.configuration.windows) {
    if (window.label.empty()) return failure("une fenêtre de la configuration n'a pas d'étiquette");
    if (!labels.insert(window.label).second) {
      return failure("deux fenêtres de la configuration portent l'étiquette « " + window.label + " »");
    }
    auto start = window_start_uri(window.url);
    if (!start) return failure("fenêtre « " + window.label + " » : " + start.error());
  }
  // The framework's own plugins come first, so a name clash with one of them is reported against
  // the added plugin; the added ones keep their order.
  std::vector<std::unique_ptr<Plugin>> plugins = core_plugins();
  for (auto& plugin : plugins_) plugins.push_back(std::move(plugin));
  // The moved-from pointers are null; clearing drops them.
  plugins_.clear();
  std::set<std::string, std::less<>> plugin_names;
  for (const auto& plugin : plugins) {
    if (!plugin_names.emplace(plugin->name()).second) {
      return failure("le module « " + std::string(plugin->name()) + " » est ajouté deux fois");
    }
  }
  auto key = generate_channel_key();
  if (!key) return failure("clé du canal de commandes impossible à tirer : " + key.error());

  auto core = std::make_shared<AppCore>(std::move(context), std::move(state_), std::move(*key), std::move(thread_starter_));
  core->plugins = std::move(plugins);
  core->setup = std::move(setup_);
  core->handler = std::move(handler_);
  core->automation = automation_;
  core->developer_tools = developer_tools_;
  // Test traffic and print-to-file reach the core only with automation on; otherwise they stay in
  // the builder and are ignored.
  if (automation_) core->test_network = std::move(test_network_);
  if (automation_) core->print_to_file = std::move(print_to_file_);
  core->close_flush = std::move(close_flush_);
  core->web_process_end = std::move(web_process_end_);
  for (const auto& glob : pages_without_channel_) core->pages_without_channel.push_back(app_uri_glob(glob));
  if (dialogs_) {
    core->dialogs = std::move(dialogs_);
  } else {
    // The raw pointer is read before the move, which empties the unique_ptr; the object is then
    // owned by core->dialogs.
    auto toolkit = make_toolkit_dialogs(*core);
    core->toolkit_dialogs = toolkit.get();
    core->dialogs = std::move(toolkit);
  }
  // Plugins initialise in their final order; the first failure stops the build and names that
  // plugin.
  for (auto& plugin : core->plugins) {
    auto ready = plugin->initialize(core->handle());
    if (!ready) return failure("module « " + std::string(plugin->name()) + " » : " + ready.error());
  }
  return App(std::move(core));
}

}  // namespace qv::framework
