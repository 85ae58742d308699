/*
 * Turns a capability's permission identifiers into a table of command grants, decides whether one
 * call may run against that table, and converts the whole runtime authority to and from JSON.
 * resolve_capability expands each identifier through the permission catalogue, recursing into
 * permission sets with a guard against cycles. It then copies one base grant per origin onto every
 * allowed or denied command key, numbering a scope when the permission has scope values.
 * check_command_access lets any matching denial refuse a call and otherwise returns the matching
 * allowances. authority_to_json and authority_from_json mirror each other, and the reader leans on
 * nlohmann's exceptions to reject a wrong shape.
 */
#include "framework/authority.hpp"

#include <set>

#include "framework/channel.hpp"
#include "framework/plugin.hpp"

namespace qv::framework {
namespace {

using nlohmann::json;

constexpr std::string_view kCorePrefix = "core:";

// The state of expanding one identifier from a capability; the catalogue is only referenced, so it
// must outlive the expansion.
struct Expansion {
  const PermissionCatalogue& catalogue;
  // Each permission reached, with the key of the manifest holding it; in expansion
  // order, repeats kept (each one is a grant of its own).
  std::vector<std::pair<std::string, const Permission*>> permissions;
  // Holds only the sets on the current recursion path, so a set reached twice through different
  // branches is expanded twice and its permissions repeated, while a set reaching itself is
  // refused.
  std::set<std::string> open_sets;             // guards against a set that contains itself
};

// Splits "<manifest>:<name>" at its last colon; a name without one belongs to `within`.
std::pair<std::string, std::string> split_identifier(std::string_view identifier, std::string_view within) {
  // The last colon decides, so "core:window:default" gives manifest "core:window" and name
  // "default"; "allow-read" within "fs" gives ("fs", "allow-read").
  const std::size_t colon = identifier.rfind(':');
  if (colon == std::string_view::npos) return {std::string(within), std::string(identifier)};
  return {std::string(identifier.substr(0, colon)), std::string(identifier.substr(colon + 1))};
}

// A name is tried first as a set ("default" meaning the manifest's default set) and only then as a
// permission; set members are resolved relative to the set's manifest, and the first failure is
// passed straight up.
Result<void> expand(Expansion& expansion, std::string_view identifier, std::string_view within) {
  auto [manifest_key, name] = split_identifier(identifier, within);
  const auto manifest = expansion.catalogue.find(manifest_key);
  if (manifest == expansion.catalogue.end()) {
    return failure("permission inconnue « " + std::string(identifier) + " » : aucun manifeste « " + manifest_key + " »");
  }
  const PermissionSet* set = nullptr;
  // A manifest without a default set falls through to a permission literally named "default".
  if (name == "default") {
    if (manifest->second.default_set) set = &*manifest->second.default_set;
  } else if (const auto found = manifest->second.permission_sets.find(name);
             found != manifest->second.permission_sets.end()) {
    set = &found->second;
  }
  if (set) {
    const std::string whole = manifest_key + ":" + name;
    // Fails when the set is already open higher up the path, for example a:s listing a:t while a:t
    // lists a:s.
    if (!expansion.open_sets.insert(whole).second) return failure("l'ensemble « " + whole + " » se contient lui-même");
    for (const std::string& member : set->members) {
      if (auto done = expand(expansion, member, manifest_key); !done) return done;
    }
    // Closed after success so that a sibling branch may include the same set again; on failure the
    // whole expansion is thrown away, so nothing is closed.
    expansion.open_sets.erase(whole);
    return {};
  }
  const auto permission = manifest->second.permissions.find(name);
  if (permission == manifest->second.permissions.end()) {
    return failure("permission inconnue « " + std::string(identifier) + " » dans « " + manifest_key + " »");
  }
  expansion.permissions.emplace_back(manifest_key, &permission->second);
  return {};
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& pattern : patterns) {
    if (glob_matches(pattern, label)) return true;
  }
  return false;
}

bool grant_matches(const CommandGrant& grant, const AccessRequest& request) {
  // A local grant accepts any origin of the application's scheme and a remote one matches its
  // glob; the request then needs a match on its window label or on its web view label.
  const bool origin = grant.local ? is_app_uri(request.origin) : glob_matches(grant.remote_url_pattern, request.origin);
  return origin && (any_matches(grant.windows, request.window) || any_matches(grant.webviews, request.webview));
}

// Copies of the grants stored under the exact command key that fit the request; empty when the key
// has none.
std::vector<CommandGrant> matching(const GrantMap& map, const AccessRequest& request) {
  std::vector<CommandGrant> kept;
  const auto grants = map.find(request.command);
  if (grants == map.end()) return kept;
  for (const CommandGrant& grant : grants->second) {
    if (grant_matches(grant, request)) kept.push_back(grant);
  }
  return kept;
}

// ---- JSON form ---------------------------------------------------------------------------

json texts_json(const std::vector<std::string>& texts) { return json(texts); }

json set_json(const PermissionSet& set) {
  return {{"identifier", set.identifier}, {"description", set.description}, {"members", set.members}};
}

json grants_json(const GrantMap& map) {
  json object = json::object();
  for (const auto& [key, grants] : map) {
    json list = json::array();
    for (const CommandGrant& grant : grants) {
      json entry = {{"local", grant.local}, {"windows", grant.windows}, {"webviews", grant.webviews}};
      // The remote pattern and the scope are written only when they mean something, and grants_of
      // reads them back under the same conditions.
      if (!grant.local) entry["remote"] = grant.remote_url_pattern;
      if (grant.scope) entry["scope"] = *grant.scope;
      list.push_back(std::move(entry));
    }
    object[key] = std::move(list);
  }
  return object;
}

json scope_json(const ScopeValues& values) { return {{"allowed", values.allowed}, {"denied", values.denied}}; }

// Reading only ever meets what authority_to_json wrote (the build checks it), so the
// reader is strict but brief: a member of the wrong shape makes nlohmann throw, which
// authority_from_json turns into an error.
std::vector<std::string> texts_of(const json& value) { return value.get<std::vector<std::string>>(); }

PermissionSet set_of(const json& value) {
  return {value.at("identifier").get<std::string>(), value.at("description").get<std::string>(),
          texts_of(value.at("members"))};
}

GrantMap grants_of(const json& value) {
  GrantMap map;
  for (const auto& [key, list] : value.items()) {
    auto& grants = map[key];
    for (const json& entry : list) {
      CommandGrant grant;
      grant.local = entry.at("local").get<bool>();
      if (!grant.local) grant.remote_url_pattern = entry.at("remote").get<std::string>();
      grant.windows = texts_of(entry.at("windows"));
      grant.webviews = texts_of(entry.at("webviews"));
      if (entry.contains("scope")) grant.scope = entry.at("scope").get<std::uint64_t>();
      grants.push_back(std::move(grant));
    }
  }
  return map;
}

ScopeValues scope_of(const json& value) {
  return {value.at("allowed").get<std::vector<json>>(), value.at("denied").get<std::vector<json>>()};
}

}  // namespace

// "core:window" becomes "window"; a key without the prefix is returned unchanged.
std::string_view plugin_of_manifest(std::string_view manifest_key) {
  if (manifest_key.starts_with(kCorePrefix)) manifest_key.remove_prefix(kCorePrefix.size());
  return manifest_key;
}

// Manifest "core:window" with command "close" gives the plugin prefix followed by "window|close",
// the form under which check_command_access looks up requests.
std::string command_key(std::string_view manifest_key, std::string_view command) {
  std::string key(kPluginPrefix);
  key += plugin_of_manifest(manifest_key);
  key += '|';
  key += command;
  return key;
}

// Each permission reached yields grants for every origin of the capability; a capability that is
// neither local nor has remote URLs writes no grants at all.
Result<CapabilityTable> resolve_capability(const PermissionCatalogue& catalogue, const Capability& capability) {
  CapabilityTable table;
  std::vector<CommandGrant> bases;
  if (capability.local) bases.push_back({true, "", capability.windows, capability.webviews, std::nullopt});
  for (const std::string& url : capability.remote_urls) {
    bases.push_back({false, url, capability.windows, capability.webviews, std::nullopt});
  }
  // Scope numbers start at 1 and are unique within this capability: each reached permission
  // carrying scope values gets a fresh number, even when the same permission is reached twice.
  std::uint64_t next_scope = 1;
  for (const std::string& identifier : capability.permissions) {
    Expansion expansion{catalogue, {}, {}};
    // A top-level identifier must name its manifest; only members inside sets may leave it out.
    if (identifier.find(':') == std::string::npos) return failure("permission « " + identifier + " » sans manifeste");
    if (auto done = expand(expansion, identifier, ""); !done) return failure(done.error());
    for (const auto& [owner, permission] : expansion.permissions) {
      std::optional<std::uint64_t> scope;
      if (permission->allowed_scope || permission->denied_scope) {
        scope = next_scope++;
        table.command_scopes[*scope] = {permission->allowed_scope.value_or(std::vector<json>{}),
                                        permission->denied_scope.value_or(std::vector<json>{})};
      }
      // Taken by value, so each copy carries this permission's scope without touching the shared
      // bases.
      for (CommandGrant grant : bases) {
        grant.scope = scope;
        for (const std::string& command : permission->allowed_commands) table.allowed[command_key(owner, command)].push_back(grant);
        for (const std::string& command : permission->denied_commands) table.denied[command_key(owner, command)].push_back(grant);
      }
    }
  }
  return table;
}

// Only '*' is special, matching any run of characters including none; there is no escape. "a*c"
// against "abc": 'a' matches, the star is remembered at text index 1, 'c' fails on 'b', the star
// takes 'b', then 'c' matches and the pattern is used up, so true.
bool glob_matches(std::string_view pattern, std::string_view text) {
  // Greedy matching with one remembered star: linear enough for labels and addresses.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Backtracks to just after the remembered star, letting it absorb one more character of the
      // text.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<std::vector<CommandGrant>> check_command_access(const CapabilityTable& table, const AccessRequest& request) {
  const bool plugin_command = request.command.starts_with(kPluginPrefix);
  // Application commands pass with no grants unless the application access list is on; the success
  // value is then an empty list.
  if (!plugin_command && !table.application_access_list) return std::vector<CommandGrant>{};
  const auto refused = [&] {
    return failure("Command " + std::string(request.command) + " not allowed by ACL");
  };
  // A denial wins over any allowance, whatever the order of the grants.
  if (!matching(table.denied, request).empty()) return refused();
  std::vector<CommandGrant> kept = matching(table.allowed, request);
  // A plugin command with no matching allowance is refused as surely as a denied one.
  if (kept.empty()) return refused();
  return kept;
}

json authority_to_json(const RuntimeAuthority& authority) {
  json manifests = json::object();
  for (const auto& [key, manifest] : authority.manifests) {
    json permissions = json::object();
    for (const auto& [identifier, permission] : manifest.permissions) {
      json entry = {{"identifier", permission.identifier},
                    {"allowed", texts_json(permission.allowed_commands)},
                    {"denied", texts_json(permission.denied_commands)}};
      if (permission.allowed_scope) entry["allowedScope"] = *permission.allowed_scope;
      if (permission.denied_scope) entry["deniedScope"] = *permission.denied_scope;
      permissions[identifier] = std::move(entry);
    }
    json sets = json::object();
    for (const auto& [identifier, set] : manifest.permission_sets) sets[identifier] = set_json(set);
    json entry = {{"permissions", std::move(permissions)}, {"sets", std::move(sets)}};
    if (manifest.default_set) entry["default"] = set_json(*manifest.default_set);
    manifests[key] = std::move(entry);
  }
  const CapabilityTable& table = authority.capability;
  json command_scopes = json::object();
  // Scope numbers become decimal strings because JSON object keys are strings; the reader parses
  // them back with stoull.
  for (const auto& [id, values] : table.command_scopes) command_scopes[std::to_string(id)] = scope_json(values);
  json global_scopes = json::object();
  for (const auto& [plugin, values] : table.global_scopes) global_scopes[plugin] = scope_json(values);
  return {{"manifests", std::move(manifests)},
          {"capability",
           {{"allowed", grants_json(table.allowed)},
            {"denied", grants_json(table.denied)},
            {"commandScopes", std::move(command_scopes)},
            {"globalScopes", std::move(global_scopes)},
            {"applicationAccessList", table.application_access_list}}}};
}

Result<RuntimeAuthority> authority_from_json(const json& value) {
  try {
    RuntimeAuthority authority;
    for (const auto& [key, entry] : value.at("manifests").items()) {
      Manifest& manifest = authority.manifests[key];
      // The default set is optional on both sides, so its absence leaves the manifest without one.
      if (entry.contains("default")) manifest.default_set = set_of(entry.at("default"));
      for (const auto& [identifier, permission] : entry.at("permissions").items()) {
        Permission read{permission.at("identifier").get<std::string>(), texts_of(permission.at("allowed")),
                        texts_of(permission.at("denied")), std::nullopt, std::nullopt};
        if (permission.contains("allowedScope")) read.allowed_scope = permission.at("allowedScope").get<std::vector<json>>();
        if (permission.contains("deniedScope")) read.denied_scope = permission.at("deniedScope").get<std::vector<json>>();
        manifest.permissions.emplace(identifier, std::move(read));
      }
      for (const auto& [identifier, set] : entry.at("sets").items()) manifest.permission_sets.emplace(identifier, set_of(set));
    }
    const json& capability = value.at("capability");
    CapabilityTable& table = authority.capability;
    table.allowed = grants_of(capability.at("allowed"));
    table.denied = grants_of(capability.at("denied"));
    for (const auto& [id, values] : capability.at("commandScopes").items()) {
      table.command_scopes[std::stoull(id)] = scope_of(values);
    }
    for (const auto& [plugin, values] : capability.at("globalScopes").items()) table.global_scopes[plugin] = scope_of(values);
    table.application_access_list = capability.at("applicationAccessList").get<bool>();
    return authority;
  } catch (const std::exception& error) {
    // Catches nlohmann's type and missing-member errors as well as stoull's on a bad scope key, so
    // a malformed document becomes an error result instead of an exception.
    return failure(std::string("autorisations illisibles : ") + error.what());
  }
}

}  // namespace qv::framework
