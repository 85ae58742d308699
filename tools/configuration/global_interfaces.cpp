#include "configuration/global_interfaces.hpp"

#include "common/files.hpp"
#include "framework/authority.hpp"

namespace qv::tools {
namespace {

using nlohmann::json;

std::string camel_case(std::string_view command) {
  std::string name;
  bool capital = false;
  for (char c : command) {
    if (c == '_') {
      capital = true;
    } else {
      name += capital && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      capital = false;
    }
  }
  return name;
}

// A JavaScript string literal; JSON's form is one, and escapes U+2028 and U+2029 too.
std::string js_text(std::string_view text) { return json(text).dump(); }

bool is_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return !(name[0] >= '0' && name[0] <= '9');
}

constexpr std::string_view kPrelude = R"js((() => {
  'use strict';
  const native = window.__QV_NATIVE__;
  if (!native || typeof native.invoke !== 'function') return;
  const commands = (plugin, names) => {
    const member = {};
    for (const [method, command] of names) {
      member[method] = (args = {}) => native.invoke(`plugin:${plugin}|${command}`, args);
    }
    return member;
  };
  const add = (name, member) => {
    Object.defineProperty(native, name, { value: Object.freeze(member), enumerable: true });
  };
)js";

Result<std::string> member_code(const json& entry, const json& permissions, const std::filesystem::path& folder) {
  for (const auto& [key, value] : entry.items()) {
    if (key != "member" && key != "manifest" && key != "behaviour")
      return failure("interfaces : clé inconnue « " + key + " »");
    if (!value.is_string()) return failure("interfaces : « " + key + " » doit être un texte");
  }
  const std::string name = entry.value("member", "");
  if (!is_identifier(name)) return failure("interfaces : nom de membre invalide « " + name + " »");
  std::string code = "  {\n";
  std::string helpers = "{ native }";
  if (entry.contains("manifest")) {
    const std::string manifest = entry["manifest"].get<std::string>();
    if (!permissions.contains(manifest)) return failure("interfaces : manifeste inconnu « " + manifest + " »");
    const std::string plugin(framework::plugin_of_manifest(manifest));
    std::string names;
    for (const json& command : permissions[manifest].value("commands", json::array())) {
      const std::string text = command.get<std::string>();
      if (!names.empty()) names += ", ";
      names += "[" + js_text(camel_case(text)) + ", " + js_text(text) + "]";
    }
    code += "    const member = commands(" + js_text(plugin) + ", [" + names + "]);\n";
    helpers = "{ native, invoke: (command, args = {}) => native.invoke(`plugin:" + plugin + "|${command}`, args) }";
  } else {
    code += "    const member = {};\n";
  }
  if (entry.contains("behaviour")) {
    const std::string file = entry["behaviour"].get<std::string>();
    if (file.find('/') != std::string::npos) return failure("interfaces : fragment hors du dossier « " + file + " »");
    auto fragment = read_file(folder / file);
    if (!fragment) return failure(fragment.error());
    while (!fragment->empty() && (fragment->back() == '\n' || fragment->back() == ';')) fragment->pop_back();
    code += "    (" + *fragment + "\n    )(member, " + helpers + ");\n";
  }
  code += "    add(" + js_text(name) + ", member);\n  }\n";
  return code;
}

}  // namespace

Result<std::vector<std::string>> global_interface_scripts(const json& table, const json& permissions,
                                                          const std::filesystem::path& fragment_folder) {
  if (!table.is_array()) return failure("interfaces : la table doit être une liste");
  std::vector<std::string> scripts;
  for (const json& interface : table) {
    if (!interface.is_object() || !interface.contains("interface") || !interface["interface"].is_string() ||
        !interface.contains("members") || !interface["members"].is_array() || interface.size() != 2)
      return failure("interfaces : chaque entrée porte « interface » et « members », rien d'autre");
    const std::string name = interface["interface"].get<std::string>();
    std::string script = "// The " + name +
                         " global interface, written by the build from config/global-interfaces; do not edit.\n";
    script += kPrelude;
    for (const json& member : interface["members"]) {
      if (!member.is_object()) return failure("interfaces : membre mal formé dans « " + name + " »");
      auto code = member_code(member, permissions, fragment_folder);
      if (!code) return failure(name + " : " + code.error());
      script += *code;
    }
    script += "})();\n";
    scripts.push_back(std::move(script));
  }
  return scripts;
}

}  // namespace qv::tools
