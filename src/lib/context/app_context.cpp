/*
 * Builds the application context once from data compiled into the program. It parses the embedded
 * configuration, checks its version, fills in the package details and icons, reads the authority
 * catalogue and installs an asset resolver over the embedded table. Each step returns its failure
 * at once, so no later step runs after a failed one.
 */
#include "context/app_context.hpp"

#include <memory>

#include "context/asset_serving.hpp"
#include "context/asset_table.hpp"
#include "context/configuration.hpp"
#include "generated/context_configuration.hpp"

namespace qv::context {

Result<framework::ApplicationContext> build_app_context() {
  // Parsing without exceptions: malformed text gives a discarded value instead of throwing.
  const auto json = nlohmann::json::parse(generated::configuration_json(), nullptr, false);
  if (json.is_discarded()) return failure("configuration compilée illisible");
  auto configuration = app_configuration_from_json(json);
  if (!configuration) return failure(configuration.error());
  auto version = framework::parse_semantic_version(configuration->identity.version);
  if (!version) return failure(version.error());

  framework::ApplicationContext context;
  context.configuration = std::move(*configuration);
  context.package = {context.configuration.identity.product_name, std::move(*version), generated::kAuthors,
                     generated::kDescription, generated::kPackageName};
  context.default_window_icon = {generated::window_icon_rgba(), generated::kWindowIconSize, generated::kWindowIconSize};
  auto authority = framework::authority_from_json(nlohmann::json::parse(generated::authority_json()));
  if (!authority) return failure(authority.error());
  context.authority = std::move(*authority);
  // The table is a view of read-only data; the one allocation keeps it for the resolver.
  auto table = std::make_shared<const AssetTable>(embedded_assets());
  // The resolver holds the shared table and a copy of the security settings, so it stays usable
  // after this function returns.
  context.assets = [table, security = context.configuration.security](const std::string& uri) {
    return serve(*table, security, uri);
  };
  // Page scripts are copied only when the global script interface is enabled.
  if (context.configuration.global_script_interface) {
    const auto scripts = generated::global_scripts();
    context.global_scripts.assign(scripts.begin(), scripts.end());
  }
  context.tray_icon = context.default_window_icon;
  return context;
}

}  // namespace qv::context
