#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace qv::tools {

// A JSON text read keeping its key order; a key written twice in one object is refused
// (a plain reader would silently keep one of them).
Result<nlohmann::ordered_json> parse_strict_json(std::string_view text);

// Replaces every "${NAME}" in the document's texts by the setting's value; a name
// without a setting is refused.
Result<void> fill_settings(nlohmann::ordered_json& document, const std::map<std::string, std::string>& settings);

// A DNS host name in lower case: dot-separated labels of letters, digits and inner
// hyphens. Nothing else may reach the policy or an address (no port, path or blank).
Result<void> check_host_name(std::string_view host);

// The configuration form of a minisign public-key file (an untrusted comment line and
// the key line): the Base64 of the whole file, after checking both lines.
Result<std::string> minisign_public_key(std::string_view file_text);

// The deployment settings a build must give, each a host name.
inline constexpr std::string_view kHostSettings[] = {"QV_MAKER_HOST", "QV_TIMING_API_HOST", "QV_FSBK_LIVE_TIMING_HOST",
                                                     "QV_PROMOSPORT_LIVE_TIMING_HOST"};

struct ContextSources {
  std::filesystem::path config_file;    // config/app.json
  std::filesystem::path project_root;   // icon paths are relative to it
  std::filesystem::path updater_key;    // the minisign public-key file, or "none"
  std::map<std::string, std::string> settings;  // the host settings
  std::filesystem::path output_folder;  // receives context_configuration.hpp/.cpp
  std::filesystem::path permissions_file;  // config/permissions.json: the permission catalogue
  std::filesystem::path capability_file;   // config/capability.json
  std::filesystem::path interfaces_file;   // config/global-interfaces/interfaces.json
};

// Reads and checks the configuration, decodes the window icon, resolves the capability
// against the permission catalogue, writes the global interfaces' page scripts, and
// writes the generated sources the context is built from.
Result<void> generate_context_sources(const ContextSources& sources);

}  // namespace qv::tools
