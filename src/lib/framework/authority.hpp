#pragma once
// Which plugin commands a page may call: the permission catalogue of the framework and
// its plugins, the capability resolved against it into a table of allowed commands, and
// the check the command channel makes with that table before a plugin command runs.
// Pure data and functions; the build resolves the table and the program only reads it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace qv::framework {

// ---- the catalogue -------------------------------------------------------------------

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;  // {"path": "$APPDATA/*"} entries
  std::optional<std::vector<nlohmann::json>> denied_scope;
  bool operator==(const Permission&) const = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Permissions or sets of the same manifest, or "<manifest>:<identifier>" of another.
  std::vector<std::string> members;
  bool operator==(const PermissionSet&) const = default;
};

struct Manifest {
  std::optional<PermissionSet> default_set;  // identifier "default"
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  bool operator==(const Manifest&) const = default;
};

// Manifest key ("core", "core:window", "dialog", ...) -> manifest, in byte order.
using PermissionCatalogue = std::map<std::string, Manifest>;

// ---- the capability and its resolved table --------------------------------------------

// One grant of one command: from which content and which windows it may be called.
struct CommandGrant {
  bool local = true;               // only content served by the application itself
  std::string remote_url_pattern;  // when not local: a glob over the calling page's address
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope;
  bool operator==(const CommandGrant&) const = default;
};

struct ScopeValues {
  std::vector<nlohmann::json> allowed;
  std::vector<nlohmann::json> denied;
  bool operator==(const ScopeValues&) const = default;
};

// Command key ("plugin:<plugin>|<command>") -> its grants.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct CapabilityTable {
  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues> global_scopes;
  bool application_access_list = false;  // true would make the application's own commands checked too
  bool operator==(const CapabilityTable&) const = default;
};

// What the context hands the framework: the catalogue, carried, and the table, consulted.
struct RuntimeAuthority {
  PermissionCatalogue manifests;
  CapabilityTable capability;
  bool operator==(const RuntimeAuthority&) const = default;
};

// The capability as the project writes it: permission identifiers of the catalogue
// ("core:default", "dialog:allow-ask"), for local content or remote addresses, and the
// window and web-view label patterns they are granted to.
struct Capability {
  std::string identifier;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;
};

// The plugin a manifest's commands belong to: "core:window" gives "window", "dialog" "dialog".
std::string_view plugin_of_manifest(std::string_view manifest_key);
// "plugin:<plugin>|<command>" for a command of a manifest.
std::string command_key(std::string_view manifest_key, std::string_view command);

// Expands every identifier of the capability through the catalogue (sets into their
// members, "default" into the default set) and gives one grant per command per
// permission that allows or denies it. An identifier or member the catalogue lacks, or
// a set that contains itself, is an error naming it.
Result<CapabilityTable> resolve_capability(const PermissionCatalogue& catalogue, const Capability& capability);

// ---- checking one request ----------------------------------------------------------------

// "*" matches any run of characters (the empty run too); every other character itself.
bool glob_matches(std::string_view pattern, std::string_view text);

struct AccessRequest {
  std::string_view command;  // the whole name as sent
  std::string_view window;   // label of the window holding the calling web view
  std::string_view webview;  // label of the calling web view
  std::string_view origin;   // address of the page that made the call, as the web view states it
};

// The grants that allow this call: empty for a command that is not checked (the
// application's own commands), otherwise at least one; refused with
// "Command <name> not allowed by ACL".
Result<std::vector<CommandGrant>> check_command_access(const CapabilityTable& table, const AccessRequest& request);

// ---- the form the build writes the authority in ----------------------------------------

nlohmann::json authority_to_json(const RuntimeAuthority& authority);
Result<RuntimeAuthority> authority_from_json(const nlohmann::json& value);

}  // namespace qv::framework
