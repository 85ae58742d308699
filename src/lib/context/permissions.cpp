/*
 * Reads the JSON permission catalogue and capability records into the framework's permission
 * types, and checks that every set of a catalogue resolves. Each catalogue key gives one manifest,
 * filled in this order: generated allow and deny permissions per command, explicit permissions,
 * scope permissions per directory word, sets expanded per word from patterns, plain sets, and an
 * optional default set. Assigning into the manifest's maps means that a later source replaces an
 * earlier entry of the same identifier. Every reader is strict about keys and types and stops at
 * the first failure, returning its message.
 */
#include "context/permissions.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::context {
namespace {

using nlohmann::json;
using framework::Permission;
using framework::PermissionSet;

// This is the same key check as the configuration reader's, but the message names the unknown key
// and its section separately.
Result<void> only_keys(const json& object, const std::string& where, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) return failure("autorisations : « " + where + " » doit être un objet");
  for (const auto& [name, item] : object.items()) {
    bool known = false;
    for (std::string_view key : keys) known = known || key == name;
    if (!known) return failure("autorisations : clé inconnue « " + name + " » dans « " + where + " »");
  }
  return {};
}

// An absent key gives an empty list; messages name the path as where followed by "." and the key.
Result<std::vector<std::string>> texts(const json& object, std::string_view key, const std::string& where) {
  std::vector<std::string> list;
  const auto found = object.find(key);
  if (found == object.end()) return list;
  if (!found->is_array()) return failure("autorisations : « " + where + "." + std::string(key) + " » doit être une liste");
  for (const json& item : *found) {
    if (!item.is_string()) return failure("autorisations : « " + where + "." + std::string(key) + " » ne contient que des textes");
    list.push_back(item.get<std::string>());
  }
  return list;
}

// Command names use underscores and permission identifiers use dashes: "read_file" becomes
// "read-file".
std::string dashed(std::string command) {
  for (char& c : command) {
    if (c == '_') c = '-';
  }
  return command;
}

// Each path becomes one {"path": ...} object, the form in which scopes are stored.
std::vector<json> path_entries(std::initializer_list<std::string> paths) {
  std::vector<json> entries;
  for (const std::string& path : paths) entries.push_back(json{{"path", path}});
  return entries;
}

// "allow-D-read" with D = "video" gives "allow-video-read".
std::string with_word(std::string_view pattern, std::string_view word) {
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    // Only a "D" standing alone between dashes or at either end is replaced: "allow-D-read" and
    // "D" change, "allow-Dir" does not.
    const bool starts_segment = at == 0 || pattern[at - 1] == '-';
    const bool ends_segment = at + 1 == pattern.size() || pattern[at + 1] == '-';
    if (pattern[at] == 'D' && starts_segment && ends_segment) {
      text += word;
    } else {
      text += pattern[at];
    }
    ++at;
  }
  return text;
}

// allow and deny are optional lists. A scope that is present turns each of its paths into a path
// object, and an empty scope list still gives an empty scope rather than none.
Result<Permission> permission_from_json(const std::string& identifier, const json& value, const std::string& where) {
  if (auto checked = only_keys(value, where, {"allow", "deny", "scope"}); !checked) return failure(checked.error());
  auto allowed = texts(value, "allow", where);
  if (!allowed) return failure(allowed.error());
  auto denied = texts(value, "deny", where);
  if (!denied) return failure(denied.error());
  Permission permission{identifier, std::move(*allowed), std::move(*denied), std::nullopt, std::nullopt};
  if (value.contains("scope")) {
    auto paths = texts(value, "scope", where);
    if (!paths) return failure(paths.error());
    permission.allowed_scope.emplace();
    for (const std::string& path : *paths) permission.allowed_scope->push_back(json{{"path", path}});
  }
  return permission;
}

Result<framework::Manifest> manifest_from_json(const std::string& key, const json& value) {
  if (auto checked = only_keys(value, key, {"commands", "permissions", "directoryScopes", "directorySets", "sets", "default"});
      !checked)
    return failure(checked.error());
  framework::Manifest manifest;
  auto commands = texts(value, "commands", key);
  if (!commands) return failure(commands.error());
  for (const std::string& command : *commands) {
    const std::string rest = dashed(command);
    // For "read_file" this adds "allow-read-file", which allows the command, and "deny-read-file",
    // which denies it; both keep the underscored name as the command.
    manifest.permissions["allow-" + rest] = {"allow-" + rest, {command}, {}, std::nullopt, std::nullopt};
    manifest.permissions["deny-" + rest] = {"deny-" + rest, {}, {command}, std::nullopt, std::nullopt};
  }
  if (value.contains("permissions")) {
    if (!value["permissions"].is_object()) return failure("autorisations : « " + key + ".permissions » doit être un objet");
    for (const auto& [identifier, entry] : value["permissions"].items()) {
      auto permission = permission_from_json(identifier, entry, key + ".permissions." + identifier);
      if (!permission) return failure(permission.error());
      manifest.permissions[identifier] = std::move(*permission);
    }
  }
  // "app" is put first in the directory words whenever directoryScopes is present, so every
  // directory set is also expanded for it.
  std::vector<std::string> words;
  if (value.contains("directoryScopes")) {
    const json& scopes = value["directoryScopes"];
    if (!scopes.is_object()) return failure("autorisations : « " + key + ".directoryScopes » doit être un objet");
    for (const auto& [word, variable] : scopes.items()) {
      if (!variable.is_string()) return failure("autorisations : variable de « " + word + " » : un texte est attendu");
      const std::string base = variable.get<std::string>();
      const std::string scope = "scope-" + word;
      manifest.permissions[scope] = {scope, {}, {}, path_entries({base, base + "/*"}), std::nullopt};
      manifest.permissions[scope + "-index"] = {scope + "-index", {}, {}, path_entries({base}), std::nullopt};
      manifest.permissions[scope + "-recursive"] = {scope + "-recursive", {}, {}, path_entries({base, base + "/**"}),
                                                    std::nullopt};
      words.push_back(word);
    }
    words.insert(words.begin(), "app");
  }
  // A set whose identifier repeats replaces the earlier set of that name, so a plain set overrides
  // a directory set of the same name.
  const auto add_set = [&](const std::string& identifier, std::vector<std::string> members) {
    manifest.permission_sets[identifier] = {identifier, "", std::move(members)};
  };
  if (value.contains("directorySets")) {
    const json& sets = value["directorySets"];
    if (!sets.is_object()) return failure("autorisations : « " + key + ".directorySets » doit être un objet");
    for (const auto& [pattern, entry] : sets.items()) {
      // Reading the value back under the set's own name through texts checks that it is a list of
      // texts.
      auto members = texts(sets, pattern, key + ".directorySets");
      (void)entry;
      if (!members) return failure(members.error());
      // Without directoryScopes the word list is empty and directory sets add nothing. With the
      // words app and video, the pattern "D-read" gives the sets "app-read" and "video-read", and
      // their members are rewritten the same way.
      for (const std::string& word : words) {
        std::vector<std::string> named;
        for (const std::string& member : *members) named.push_back(with_word(member, word));
        add_set(with_word(pattern, word), std::move(named));
      }
    }
  }
  if (value.contains("sets")) {
    const json& sets = value["sets"];
    if (!sets.is_object()) return failure("autorisations : « " + key + ".sets » doit être un objet");
    for (const auto& [identifier, entry] : sets.items()) {
      auto members = texts(sets, identifier, key + ".sets");
      (void)entry;
      if (!members) return failure(members.error());
      add_set(identifier, std::move(*members));
    }
  }
  if (value.contains("default")) {
    auto members = texts(value, "default", key);
    if (!members) return failure(members.error());
    // The default set is always stored under the identifier "default".
    manifest.default_set = PermissionSet{"default", "", std::move(*members)};
  }
  return manifest;
}

}  // namespace

Result<framework::PermissionCatalogue> permission_catalogue_from_json(const json& value) {
  // Each top-level key names one manifest; the first manifest that fails to read fails the whole
  // catalogue.
  if (!value.is_object()) return failure("autorisations : le catalogue doit être un objet");
  framework::PermissionCatalogue catalogue;
  for (const auto& [key, entry] : value.items()) {
    auto manifest = manifest_from_json(key, entry);
    if (!manifest) return failure(manifest.error());
    catalogue.emplace(key, std::move(*manifest));
  }
  return catalogue;
}

Result<framework::Capability> capability_from_json(const json& value) {
  if (auto checked = only_keys(value, "capability", {"identifier", "local", "remoteUrls", "windows", "webviews", "permissions"});
      !checked)
    return failure(checked.error());
  framework::Capability capability;
  // The identifier is required and must be a text.
  if (!value.contains("identifier") || !value["identifier"].is_string())
    return failure("autorisations : la capacité doit porter un identifiant");
  capability.identifier = value["identifier"].get<std::string>();
  // When local is absent, the capability keeps its default value for that field.
  if (value.contains("local")) {
    if (!value["local"].is_boolean()) return failure("autorisations : « capability.local » doit être vrai ou faux");
    capability.local = value["local"].get<bool>();
  }
  auto remote = texts(value, "remoteUrls", "capability");
  auto windows = texts(value, "windows", "capability");
  auto webviews = texts(value, "webviews", "capability");
  auto permissions = texts(value, "permissions", "capability");
  // All four lists are read before any of them is checked, and the first failure in this order is
  // the one returned.
  for (const auto* read : {&remote, &windows, &webviews, &permissions}) {
    if (!*read) return failure(read->error());
  }
  capability.remote_urls = std::move(*remote);
  capability.windows = std::move(*windows);
  capability.webviews = std::move(*webviews);
  capability.permissions = std::move(*permissions);
  return capability;
}

// For every manifest, each set, written as "key:default" or "key:<identifier>", is resolved
// against the whole catalogue in turn, so any set the resolver refuses fails the check with the
// resolver's message.
Result<void> check_permission_catalogue(const framework::PermissionCatalogue& catalogue) {
  for (const auto& [key, manifest] : catalogue) {
    std::vector<std::string> sets;
    if (manifest.default_set) sets.push_back(key + ":default");
    for (const auto& [identifier, set] : manifest.permission_sets) sets.push_back(key + ":" + identifier);
    for (const std::string& set : sets) {
      // The probe holds only this one set, so any error it raises comes from that set.
      framework::Capability probe{"check", true, {}, {"*"}, {}, {set}};
      if (auto resolved = framework::resolve_capability(catalogue, probe); !resolved) return failure(resolved.error());
    }
  }
  return {};
}

}  // namespace qv::context
