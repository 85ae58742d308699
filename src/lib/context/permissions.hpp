#pragma once

#include <nlohmann/json.hpp>

#include "framework/authority.hpp"
#include "framework/result.hpp"

namespace qv::context {

// The permission catalogue from the project's compact form (config/permissions.json):
// per manifest its commands, its default set and what departs from the naming rule.
// The rule gives every command c the permissions "allow-c" and "deny-c" (underscores
// written as hyphens), each carrying c alone; "permissions" adds or replaces entries
// ({"allow": [...], "deny": [...], "scope": ["$APPDATA/*", ...]}); "directoryScopes"
// (word -> path variable) makes scope-D, scope-D-index and scope-D-recursive for each
// directory D, and "directorySets" (names and members with the word D) makes each set
// for "app" and every directory; "sets" lists further sets. Unknown keys are refused.
Result<framework::PermissionCatalogue> permission_catalogue_from_json(const nlohmann::json& value);

// The capability file (config/capability.json).
Result<framework::Capability> capability_from_json(const nlohmann::json& value);

// Every set and default set of every manifest expands (no unknown member, no cycle).
Result<void> check_permission_catalogue(const framework::PermissionCatalogue& catalogue);

}  // namespace qv::context
