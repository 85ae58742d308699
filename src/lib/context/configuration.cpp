/*
 * Turns the parsed JSON configuration into an AppConfiguration, checking every section strictly.
 * Each section first goes through only_keys, which refuses a non-object or any key outside its
 * list. Its fields are then read through text, flag and texts, whose messages name the dotted path
 * of the key. The first failure ends the whole read and is returned as it is; QV_TRY carries that
 * early return. A missing section is read as an empty object, so its required keys, such as
 * build.frontendFolder and bundle.licenceFile, still fail with the usual message.
 */
#include "context/configuration.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::context {
namespace {

using nlohmann::json;

// Builds the dotted path used in messages: section "app" and key "windows" give "app.windows", and
// an empty section gives the key alone.
std::string where(std::string_view section, std::string_view key) {
  return section.empty() ? std::string(key) : std::string(section) + "." + std::string(key);
}

// A section written as a list or a text fails here, before any of its fields is read.
Result<void> only_keys(const json& object, std::string_view section, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) return failure("configuration : « " + std::string(section) + " » doit être un objet");
  for (const auto& [name, value] : object.items()) {
    bool known = false;
    for (std::string_view key : keys) known = known || key == name;
    if (!known) return failure("configuration : clé inconnue « " + where(section, name) + " »");
  }
  return {};
}

// Required field: an absent key and a non-string value give the same message.
Result<std::string> text(const json& object, std::string_view section, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string())
    return failure("configuration : « " + where(section, key) + " » doit être un texte");
  return found->get<std::string>();
}

// Optional field: only an absent key takes the fallback; a key that is present but not a boolean
// fails.
Result<bool> flag(const json& object, std::string_view section, std::string_view key, bool fallback) {
  const auto found = object.find(key);
  if (found == object.end()) return fallback;
  if (!found->is_boolean()) return failure("configuration : « " + where(section, key) + " » doit être vrai ou faux");
  return found->get<bool>();
}

// An absent key gives an empty list, and a single non-string item fails the whole list.
Result<std::vector<std::string>> texts(const json& object, std::string_view section, std::string_view key) {
  const auto found = object.find(key);
  std::vector<std::string> list;
  if (found == object.end()) return list;
  if (!found->is_array()) return failure("configuration : « " + where(section, key) + " » doit être une liste");
  for (const json& item : *found) {
    if (!item.is_string()) return failure("configuration : « " + where(section, key) + " » ne doit contenir que des textes");
    list.push_back(item.get<std::string>());
  }
  return list;
}

// The macro declares the variable in the calling scope and returns the error on failure, so later
// lines may dereference it; it has to be a macro because it returns from the caller.
#define QV_TRY(variable, expression)                     \
  auto variable = (expression);                          \
  if (!variable) return failure(std::move(variable).error())

// The policy is written as its directives, one text each, in order.
Result<std::string> policy(const json& security) {
  // The key is optional, so a policy that is absent joins to an empty text.
  QV_TRY(directives, texts(security, "app.security", "contentSecurityPolicy"));
  std::string joined;
  for (const std::string& directive : *directives) {
    // A directive is refused when it is empty, holds a ";" that would split it, or starts or ends
    // with a space. ["default-src 'self'", "img-src data:"] joins to "default-src 'self'; img-src
    // data:".
    if (directive.empty() || directive.find(';') != std::string::npos || directive.front() == ' ' ||
        directive.back() == ' ') {
      return failure("configuration : directive de sécurité mal formée « " + directive + " »");
    }
    if (!joined.empty()) joined += "; ";
    joined += directive;
  }
  return joined;
}

}  // namespace

Result<framework::AppConfiguration> app_configuration_from_json(const json& config) {
  framework::AppConfiguration result;
  // These are the only top-level keys accepted; productName, version and identifier are required
  // below.
  if (auto checked = only_keys(config, "", {"productName", "version", "identifier", "package", "app", "build", "bundle",
                                            "plugins"});
      !checked)
    return failure(checked.error());
  QV_TRY(product_name, text(config, "", "productName"));
  QV_TRY(version, text(config, "", "version"));
  QV_TRY(identifier, text(config, "", "identifier"));
  result.identity = {*product_name, *version, *identifier};

  // Both branches of the conditional yield a temporary json, a copy of the "app" section or an
  // empty object, which the const reference keeps alive.
  const json& app = config.contains("app") ? config["app"] : json::object();
  if (auto checked = only_keys(app, "app", {"windows", "withGlobalScriptInterface", "trayIcon", "security"});
      !checked)
    return failure(checked.error());
  if (app.contains("windows")) {
    if (!app["windows"].is_array()) return failure("configuration : « app.windows » doit être une liste");
    for (const json& window : app["windows"]) {
      auto read = framework::read_window_config(window);
      // The window reader's own message is wrapped so that it reads like the other configuration
      // errors.
      if (!read) return failure("configuration : fenêtre invalide : " + read.error());
      result.windows.push_back(std::move(*read));
    }
  }
  // The global script interface stays off unless the flag is given.
  QV_TRY(global_interface, flag(app, "app", "withGlobalScriptInterface", false));
  result.global_script_interface = *global_interface;
  // At most one tray entry is produced; once trayIcon is present its iconPath is required, and
  // menuOnLeftClick defaults to true.
  if (app.contains("trayIcon")) {
    const json& tray = app["trayIcon"];
    if (auto checked = only_keys(tray, "app.trayIcon", {"iconPath", "menuOnLeftClick"}); !checked)
      return failure(checked.error());
    QV_TRY(icon, text(tray, "app.trayIcon", "iconPath"));
    QV_TRY(menu, flag(tray, "app.trayIcon", "menuOnLeftClick", true));
    result.tray.push_back({*icon, *menu});
  }
  const json& security = app.contains("security") ? app["security"] : json::object();
  if (auto checked = only_keys(security, "app.security", {"contentSecurityPolicy", "policyExemptions", "freezePrototype"});
      !checked)
    return failure(checked.error());
  QV_TRY(csp, policy(security));
  QV_TRY(exemptions, texts(security, "app.security", "policyExemptions"));
  QV_TRY(freeze, flag(security, "app.security", "freezePrototype", false));
  // The policy is stored as one joined text, not as its list; the exemptions keep their written
  // order and any duplicates.
  result.security = {*csp, *exemptions, *freeze};

  const json& build = config.contains("build") ? config["build"] : json::object();
  if (auto checked = only_keys(build, "build", {"frontendFolder"}); !checked) return failure(checked.error());
  QV_TRY(frontend, text(build, "build", "frontendFolder"));
  result.frontend_folder = *frontend;

  const json& bundle = config.contains("bundle") ? config["bundle"] : json::object();
  if (auto checked = only_keys(bundle, "bundle", {"icons", "licenceFile"}); !checked) return failure(checked.error());
  QV_TRY(icons, texts(bundle, "bundle", "icons"));
  // The icons may be absent, but the licence file is required even when the bundle section itself
  // is missing.
  QV_TRY(licence, text(bundle, "bundle", "licenceFile"));
  result.bundle = {*icons, *licence};

  // plugins is only checked to be an object; its contents are stored unread as raw JSON.
  if (config.contains("plugins")) {
    if (!config["plugins"].is_object()) return failure("configuration : « plugins » doit être un objet");
    result.plugins = config["plugins"];
  }
  return result;
}

}  // namespace qv::context

#undef QV_TRY
