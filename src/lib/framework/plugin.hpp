#pragma once

#include <optional>
#include <string_view>

#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/result.hpp"

namespace qv::framework {

// A platform service the page reaches with names of the form "plugin:<plugin>|<command>"
// (dialogs, file system, shell open, process, self-update, and the framework's own:
// windows, events, paths, ...). A plugin sees only calls the capability allowed; plugin
// commands never reach the application's command handler.
class Plugin {
 public:
  virtual ~Plugin() = default;
  // The <plugin> part of the names it answers, such as "dialog".
  virtual std::string_view name() const = 0;
  // Called once on the main thread when the application is built, in the order the
  // plugins were added, before the loop and the toolkit start (no window exists yet);
  // an error makes the build fail with that text.
  virtual Result<void> initialize(AppHandle app) {
    (void)app;
    return {};
  }
  // Handles one command; returns false, leaving the responder alone, for a command it
  // does not have (the channel then answers "Command <name> not found").
  virtual bool handle(std::string_view command, Call& call) = 0;
};

struct PluginCommandName {
  std::string_view plugin;
  std::string_view command;
};

// Splits "plugin:<plugin>|<command>" (the command ends at a further "|"); nullopt when
// the name has another form.
std::optional<PluginCommandName> split_plugin_command(std::string_view name);

inline constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace qv::framework
