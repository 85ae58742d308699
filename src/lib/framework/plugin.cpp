/*
 * Splits a plugin command name into views of the caller's text, so the parts live only as long as
 * that text.
 */
#include "framework/plugin.hpp"

namespace qv::framework {

std::optional<PluginCommandName> split_plugin_command(std::string_view name) {
  if (!name.starts_with(kPluginPrefix)) return std::nullopt;
  name.remove_prefix(kPluginPrefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  // The command ends at the next "|", if any.
  std::string_view command = name.substr(bar + 1);
  // "plugin:dialog|open|x" gives plugin "dialog" and command "open".
  command = command.substr(0, command.find('|'));
  return PluginCommandName{name.substr(0, bar), command};
}

}  // namespace qv::framework
