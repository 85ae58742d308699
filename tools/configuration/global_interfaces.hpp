#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace qv::tools {

// Writes the page scripts of the framework's and the plugins' global interfaces from
// one table (config/global-interfaces/interfaces.json), in its order. Each script adds
// its members to window.__QV_NATIVE__ when that global exists: a member bound to a
// manifest gets one method per command of the manifest (camelCase, sending
// "plugin:<plugin>|<command>" with its arguments), and a behaviour fragment of the
// table's folder may add or replace methods. `permissions` is the catalogue's source
// form, whose "commands" lists the methods come from.
Result<std::vector<std::string>> global_interface_scripts(const nlohmann::json& table, const nlohmann::json& permissions,
                                                          const std::filesystem::path& fragment_folder);

}  // namespace qv::tools
