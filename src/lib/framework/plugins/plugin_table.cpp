/*
 * Implements the table plugin and the argument readers every plugin here shares. handle looks the
 * command name up in the table, refuses a payload that is not a JSON object, and runs the entry's
 * body, turning a thrown exception into a rejection. Each reader goes through find, which treats
 * an absent key and a JSON null alike, and builds its errors with invalid_argument so each message
 * names both the key and the command. unsupported makes table entries whose body always rejects
 * with one fixed French text.
 */
#include "framework/plugins/plugin_table.hpp"

#include <cmath>
#include <exception>

#include "framework/plugin.hpp"

namespace qv::framework::plugins {
namespace {

using nlohmann::json;

// When split_plugin_command can split the name, error messages show only its command part;
// otherwise the whole call name is used.
std::string_view command_of(const Call& call) {
  auto parts = split_plugin_command(call.name);
  return parts ? parts->command : std::string_view(call.name);
}

// A JSON null counts as absent, so optional readers give their default for {"key": null};
// arguments that are not an object find nothing.
const json* find(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

std::unexpected<std::string> invalid_argument(std::string_view key, const Call& call, std::string_view why) {
  return failure("invalid args `" + std::string(key) + "` for command `" + std::string(command_of(call)) +
                 "`: " + std::string(why));
}

PluginCommand unsupported(std::string_view plugin, std::string name, std::string_view why) {
  std::string text = "La commande plugin:" + std::string(plugin) + "|" + name +
                     " n'est pas prise en charge sous Linux : " + std::string(why) + ".";
  // The message is built once when the table is made and captured; the body ignores its arguments
  // and always rejects.
  return {std::move(name), [text = std::move(text)](Call& call, const json&) { call.responder.reject(text); }};
}

bool TablePlugin::handle(std::string_view command, Call& call) {
  for (const PluginCommand& entry : commands_) {
    if (entry.name != command) continue;
    const json* args = std::get_if<json>(&call.payload);
    // A matched name always returns true, even when the call is rejected here or its body throws;
    // false comes only when no entry has that name.
    if (!args || !args->is_object()) {
      call.responder.reject(invalid_argument("args", call, "expected a map of named arguments").error());
      return true;
    }
    try {
      entry.body(call, *args);
    } catch (const std::exception& error) {
      if (call.responder) call.responder.reject(std::string("Erreur interne : ") + error.what());
    }
    return true;
  }
  return false;
}

Result<std::string> text_argument(const json& args, std::string_view key, const Call& call) {
  const json* value = find(args, key);
  if (!value) return invalid_argument(key, call, "missing required key " + std::string(key));
  if (!value->is_string()) return invalid_argument(key, call, "expected a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const json& args, std::string_view key, const Call& call) {
  const json* value = find(args, key);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return invalid_argument(key, call, "expected a string or null");
  return std::optional(value->get<std::string>());
}

Result<double> number_argument(const json& args, std::string_view key, const Call& call) {
  const json* value = find(args, key);
  if (!value) return invalid_argument(key, call, "missing required key " + std::string(key));
  // A number whose double value is infinite or NaN is refused as not being a number.
  if (!value->is_number() || !std::isfinite(value->get<double>())) return invalid_argument(key, call, "expected a number");
  return value->get<double>();
}

Result<bool> flag_argument(const json& args, std::string_view key, const Call& call, bool fallback) {
  const json* value = find(args, key);
  // Both an absent key and null give the fallback, so a reader cannot tell them apart.
  if (!value) return fallback;
  if (!value->is_boolean()) return invalid_argument(key, call, "expected a boolean");
  return value->get<bool>();
}

Result<std::uint64_t> id_argument(const json& args, std::string_view key, const Call& call) {
  const json* value = find(args, key);
  if (!value) return invalid_argument(key, call, "missing required key " + std::string(key));
  // Only integers stored as unsigned pass: -1, 3.5 and strings are refused as resource numbers.
  if (!value->is_number_unsigned()) return invalid_argument(key, call, "expected a resource number");
  return value->get<std::uint64_t>();
}

}  // namespace qv::framework::plugins
