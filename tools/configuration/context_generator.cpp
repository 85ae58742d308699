#include "configuration/context_generator.hpp"

#include <sodium.h>

#include <set>
#include <vector>

#include "common/files.hpp"
#include "configuration/global_interfaces.hpp"
#include "configuration/icon_decoder.hpp"
#include "context/configuration.hpp"
#include "context/permissions.hpp"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::uint32_t kWindowIconSize = 32;

Result<std::string> fill_text(const std::string& text, const std::map<std::string, std::string>& settings) {
  std::string filled;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = text.find("${", at);
    if (start == std::string::npos) break;
    const std::size_t end = text.find('}', start + 2);
    if (end == std::string::npos) return failure("réglage mal fermé dans « " + text + " »");
    const std::string name = text.substr(start + 2, end - start - 2);
    const auto setting = settings.find(name);
    if (setting == settings.end()) return failure("réglage de construction inconnu : " + name);
    filled += text.substr(at, start - at);
    filled += setting->second;
    at = end + 1;
  }
  return filled + text.substr(at);
}

Result<void> fill_value(ordered_json& value, const std::map<std::string, std::string>& settings) {
  if (value.is_string()) {
    auto filled = fill_text(value.get<std::string>(), settings);
    if (!filled) return failure(filled.error());
    value = *filled;
  } else if (value.is_structured()) {
    for (auto& item : value) {
      if (auto done = fill_value(item, settings); !done) return done;
    }
  }
  return {};
}

Result<std::string> text_at(const ordered_json& object, std::string_view section, std::string_view key) {
  if (!object.is_object() || !object.contains(key) || !object[std::string(key)].is_string())
    return failure("configuration : « " + std::string(section) + "." + std::string(key) + " » doit être un texte");
  return object[std::string(key)].get<std::string>();
}

struct Package {
  std::string name, authors, description;
};

Result<Package> read_package(const ordered_json& config) {
  if (!config.contains("package") || !config["package"].is_object())
    return failure("configuration : la section « package » manque");
  const ordered_json& package = config["package"];
  for (const auto& [key, value] : package.items()) {
    if (key != "name" && key != "authors" && key != "description")
      return failure("configuration : clé inconnue « package." + key + " »");
  }
  auto name = text_at(package, "package", "name");
  auto authors = text_at(package, "package", "authors");
  auto description = text_at(package, "package", "description");
  if (!name) return failure(name.error());
  if (!authors) return failure(authors.error());
  if (!description) return failure(description.error());
  return Package{*name, *authors, *description};
}

// The updater must fetch over HTTPS from a checked host and carry a well-formed key.
Result<void> check_updater(const nlohmann::json& plugins) {
  if (!plugins.contains("updater")) return {};
  const nlohmann::json& updater = plugins["updater"];
  if (!updater.is_object() || !updater.contains("endpoints") || !updater["endpoints"].is_array() ||
      updater["endpoints"].empty())
    return failure("configuration : « plugins.updater.endpoints » doit être une liste d'adresses");
  for (const auto& endpoint : updater["endpoints"]) {
    const std::string address = endpoint.is_string() ? endpoint.get<std::string>() : std::string();
    constexpr std::string_view kScheme = "https://";
    if (!address.starts_with(kScheme)) return failure("configuration : adresse de mise à jour non HTTPS : " + address);
    const std::size_t slash = address.find('/', kScheme.size());
    if (auto host = check_host_name(address.substr(kScheme.size(), slash - kScheme.size())); !host)
      return failure("configuration : adresse de mise à jour : " + host.error());
  }
  if (!updater.contains("pubkey") || !updater["pubkey"].is_string())
    return failure("configuration : « plugins.updater.pubkey » manque");
  if (updater["pubkey"].get_ref<const std::string&>().empty()) return {};  // no key: no update is offered
  std::vector<unsigned char> decoded(updater["pubkey"].get<std::string>().size());
  std::size_t length = 0;
  const std::string& pubkey = updater["pubkey"].get_ref<const std::string&>();
  if (sodium_base642bin(decoded.data(), decoded.size(), pubkey.data(), pubkey.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return failure("configuration : « plugins.updater.pubkey » n'est pas du Base64");
  if (auto key = minisign_public_key(std::string(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(length)));
      !key)
    return failure(key.error());
  return {};
}

std::string generated_header(const ordered_json& config, const Package& package,
                             const std::map<std::string, std::string>& settings) {
  const auto setting = [&](std::string_view name) { return cpp_literal(settings.at(std::string(name))); };
  return "// Generated by qv_generate_context from config/app.json; do not edit.\n"
         "#pragma once\n\n"
         "#include <array>\n#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
         "namespace qv::context::generated {\n\n"
         "inline constexpr std::string_view kProductName = " +
         cpp_literal(config["productName"].get<std::string>()) +
         ";\n"
         "inline constexpr std::string_view kVersion = " +
         cpp_literal(config["version"].get<std::string>()) +
         ";\n"
         "inline constexpr std::string_view kIdentifier = " +
         cpp_literal(config["identifier"].get<std::string>()) +
         ";\n"
         "inline constexpr std::string_view kPackageName = " +
         cpp_literal(package.name) +
         ";\n"
         "inline constexpr std::string_view kAuthors = " +
         cpp_literal(package.authors) +
         ";\n"
         "inline constexpr std::string_view kDescription = " +
         cpp_literal(package.description) +
         ";\n"
         "inline constexpr std::uint32_t kWindowIconSize = " +
         std::to_string(kWindowIconSize) +
         ";\n\n"
         "// The configuration with its build settings filled in, checked by the build.\n"
         "std::string_view configuration_json();\n"
         "// The default window icon: kWindowIconSize squared RGBA pixels, rows from the top.\n"
         "std::span<const std::uint8_t> window_icon_rgba();\n"
         "// The page scripts of the framework's and the plugins' global interfaces, in order.\n"
         "std::span<const std::string_view> global_scripts();\n"
         "// The permission catalogue and the capability resolved against it (authority_to_json).\n"
         "std::string_view authority_json();\n\n"
         "}  // namespace qv::context::generated\n\n"
         "// Host names fixed by the build's deployment settings.\n"
         "namespace qv::context::deployment {\n\n"
         "inline constexpr std::string_view kMakerHost = " +
         setting("QV_MAKER_HOST") +
         ";\n"
         "inline constexpr std::string_view kTimingApiHost = " +
         setting("QV_TIMING_API_HOST") +
         ";\n"
         "// The two live-timing sites the native fetch may reach.\n"
         "inline constexpr std::array<std::string_view, 2> kLiveTimingHosts = {" +
         setting("QV_FSBK_LIVE_TIMING_HOST") + ", " + setting("QV_PROMOSPORT_LIVE_TIMING_HOST") +
         "};\n\n"
         "}  // namespace qv::context::deployment\n";
}

std::string generated_source(const std::string& configuration, const RgbaImage& icon,
                             const std::vector<std::string>& scripts, const std::string& authority) {
  std::string pixels;
  for (std::size_t i = 0; i < icon.rgba.size(); ++i) {
    pixels += std::to_string(icon.rgba[i]) + (i % 16 == 15 ? ",\n    " : ", ");
  }
  std::string script_list;
  for (const std::string& script : scripts) script_list += "    " + cpp_literal(script) + ",\n";
  return "// Generated by qv_generate_context from config/app.json; do not edit.\n"
         "#include \"generated/context_configuration.hpp\"\n\n"
         "namespace qv::context::generated {\n"
         "namespace {\n\n"
         "constexpr std::string_view kConfiguration = " +
         cpp_literal(configuration) +
         ";\n\n"
         "alignas(16) constexpr std::uint8_t kWindowIcon[] = {\n    " +
         pixels +
         "};\n\n"
         "constexpr std::string_view kAuthority = " +
         cpp_literal(authority) +
         ";\n\n"
         "constexpr std::string_view kGlobalScripts[] = {\n" +
         (scripts.empty() ? std::string("    std::string_view(),\n") : script_list) +
         "};\n\n"
         "}  // namespace\n\n"
         "std::string_view configuration_json() { return kConfiguration; }\n"
         "std::span<const std::uint8_t> window_icon_rgba() { return kWindowIcon; }\n"
         "std::string_view authority_json() { return kAuthority; }\n"
         "std::span<const std::string_view> global_scripts() { return std::span(kGlobalScripts)." +
         (scripts.empty() ? std::string("first(0)") : std::string("first(") + std::to_string(scripts.size()) + ")") +
         "; }\n\n"
         "}  // namespace qv::context::generated\n";
}

Result<nlohmann::json> read_json_file(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return failure(text.error());
  auto document = parse_strict_json(*text);
  if (!document) return failure(path.string() + " : " + document.error());
  return nlohmann::json::parse(document->dump());
}

// The catalogue and the capability resolved against it, in the form the program reads
// back; it is read back here, so the program's reading cannot fail.
Result<std::string> resolve_authority(const ContextSources& sources, const nlohmann::json& permissions) {
  auto catalogue = context::permission_catalogue_from_json(permissions);
  if (!catalogue) return failure(sources.permissions_file.string() + " : " + catalogue.error());
  if (auto checked = context::check_permission_catalogue(*catalogue); !checked) return failure(checked.error());
  auto capability_file = read_json_file(sources.capability_file);
  if (!capability_file) return failure(capability_file.error());
  auto capability = context::capability_from_json(*capability_file);
  if (!capability) return failure(sources.capability_file.string() + " : " + capability.error());
  auto table = framework::resolve_capability(*catalogue, *capability);
  if (!table) return failure(sources.capability_file.string() + " : " + table.error());
  const framework::RuntimeAuthority authority{std::move(*catalogue), std::move(*table)};
  std::string text = framework::authority_to_json(authority).dump();
  auto read_back = framework::authority_from_json(nlohmann::json::parse(text));
  if (!read_back || *read_back != authority) return failure("autorisations : la forme écrite ne se relit pas à l'identique");
  return text;
}

}  // namespace

Result<ordered_json> parse_strict_json(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  const ordered_json::parser_callback_t watch = [&](int, ordered_json::parse_event_t event, ordered_json& parsed) {
    if (event == ordered_json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == ordered_json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == ordered_json::parse_event_t::key && !open_objects.empty() &&
        !open_objects.back().insert(parsed.get<std::string>()).second && duplicate.empty())
      duplicate = parsed.get<std::string>();
    return true;
  };
  ordered_json document = ordered_json::parse(text, watch, false);
  if (document.is_discarded()) return failure("JSON illisible");
  if (!duplicate.empty()) return failure("clé en double : « " + duplicate + " »");
  return document;
}

Result<void> fill_settings(ordered_json& document, const std::map<std::string, std::string>& settings) {
  return fill_value(document, settings);
}

Result<void> check_host_name(std::string_view host) {
  const auto refuse = [&] { return failure("nom d'hôte invalide : « " + std::string(host) + " »"); };
  if (host.empty() || host.size() > 253) return refuse();
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view label = host.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return refuse();
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return refuse();
    }
    start = end + 1;
  }
  return {};
}

Result<std::string> minisign_public_key(std::string_view file_text) {
  if (sodium_init() < 0) return failure("libsodium indisponible");
  const auto refuse = [](std::string_view why) {
    return failure("clé publique de mise à jour invalide : " + std::string(why));
  };
  const std::size_t newline = file_text.find('\n');
  if (newline == std::string_view::npos) return refuse("deux lignes attendues");
  if (!file_text.starts_with("untrusted comment: ")) return refuse("la première ligne doit être un commentaire");
  std::string_view key_line = file_text.substr(newline + 1);
  if (key_line.ends_with('\n')) key_line.remove_suffix(1);
  if (key_line.empty() || key_line.find('\n') != std::string_view::npos) return refuse("deux lignes attendues");
  unsigned char key[64];
  std::size_t length = 0;
  if (sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return refuse("la ligne de clé n'est pas du Base64");
  // Two bytes of algorithm ("Ed"), eight of key id, thirty-two of Ed25519 key.
  if (length != 42 || key[0] != 'E' || key[1] != 'd') return refuse("ce n'est pas une clé minisign Ed25519");
  std::string encoded(sodium_base64_ENCODED_LEN(file_text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(file_text.data()),
                    file_text.size(), sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(std::char_traits<char>::length(encoded.c_str()));
  return encoded;
}

Result<void> generate_context_sources(const ContextSources& sources) {
  if (sodium_init() < 0) return failure("libsodium indisponible");
  auto text = read_file(sources.config_file);
  if (!text) return failure(text.error());
  auto config = parse_strict_json(*text);
  if (!config) return failure(sources.config_file.string() + " : " + config.error());

  std::map<std::string, std::string> settings = sources.settings;
  for (std::string_view name : kHostSettings) {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) return failure("réglage de construction manquant : " + std::string(name));
    if (auto host = check_host_name(found->second); !host) return failure(std::string(name) + " : " + host.error());
  }
  // "none": a build without a key, which offers no update.
  if (sources.updater_key == "none") {
    settings["QV_UPDATER_PUBKEY"] = "";
  } else {
    auto key_file = read_file(sources.updater_key);
    if (!key_file) return failure(key_file.error());
    auto key = minisign_public_key(*key_file);
    if (!key) return failure(sources.updater_key.string() + " : " + key.error());
    settings["QV_UPDATER_PUBKEY"] = *key;
  }
  if (auto filled = fill_settings(*config, settings); !filled) return failure(filled.error());

  // The program reads the configuration through the same function; it must read here.
  const std::string configuration = config->dump();
  const nlohmann::json plain = nlohmann::json::parse(configuration);
  auto checked = context::app_configuration_from_json(plain);
  if (!checked) return failure(checked.error());
  if (auto version = framework::parse_semantic_version(checked->identity.version); !version)
    return failure(version.error());
  if (auto updater = check_updater(checked->plugins); !updater) return failure(updater.error());
  auto package = read_package(*config);
  if (!package) return failure(package.error());

  for (const std::string& icon : checked->bundle.icons) {
    if (!fs::is_regular_file(sources.project_root / icon)) return failure("icône introuvable : " + icon);
  }
  std::string ico_path;
  for (const std::string& icon : checked->bundle.icons) {
    if (icon.ends_with(".ico")) {
      ico_path = icon;
      break;
    }
  }
  if (ico_path.empty()) return failure("configuration : aucune icône .ico parmi « bundle.icons »");
  auto ico = read_file(sources.project_root / ico_path);
  if (!ico) return failure(ico.error());
  auto icon = decode_ico_image(
      std::span(reinterpret_cast<const std::uint8_t*>(ico->data()), ico->size()), kWindowIconSize);
  if (!icon) return failure(ico_path + " : " + icon.error());

  auto permissions = read_json_file(sources.permissions_file);
  if (!permissions) return failure(permissions.error());
  auto authority = resolve_authority(sources, *permissions);
  if (!authority) return failure(authority.error());
  auto interfaces = read_json_file(sources.interfaces_file);
  if (!interfaces) return failure(interfaces.error());
  auto scripts = global_interface_scripts(*interfaces, *permissions, sources.interfaces_file.parent_path());
  if (!scripts) return failure(sources.interfaces_file.string() + " : " + scripts.error());
  if (!checked->global_script_interface) scripts->clear();

  std::error_code error;
  fs::create_directories(sources.output_folder, error);
  if (error) return failure("création impossible de " + sources.output_folder.string() + " : " + error.message());
  if (auto written = write_file(sources.output_folder / "context_configuration.hpp",
                                generated_header(*config, *package, settings));
      !written)
    return written;
  return write_file(sources.output_folder / "context_configuration.cpp", generated_source(configuration, *icon, *scripts, *authority));
}

}  // namespace qv::tools
