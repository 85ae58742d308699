// Path texts as the page may work on them: the desktop's folders by name, and the
// operations on texts (join, normalise, resolve, parts). Nothing here touches a file.
#include <unistd.h>

#include <filesystem>

#include "framework/app_core.hpp"
#include "framework/plugins/core_plugins.hpp"
#include "framework/plugins/folders.hpp"
#include "framework/plugins/plugin_table.hpp"

namespace qv::framework::plugins {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// "a//b/./c/../d/" gives "a/b/d"; "" gives "."; a root stays "/".
std::string normal(const fs::path& path) {
  // lexically_normal collapses "//", "." and "x/.." on the text alone, but keeps a trailing
  // separator ("a/b/" stays "a/b/"), so the loop strips it; the size() > 1 test leaves a lone "/"
  // intact.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // lexically_normal of an empty path is empty, so "" becomes ".".
  return text.empty() ? "." : text;
}

// Any non-string element rejects the whole call with the same message; an empty array is accepted
// and gives an empty list, which join turns into "." and resolve into the current folder.
Result<std::vector<std::string>> path_list(const json& args, const Call& call) {
  const auto found = args.find("paths");
  if (found == args.end() || !found->is_array()) return invalid_argument("paths", call, "expected a sequence of strings");
  std::vector<std::string> paths;
  for (const json& item : *found) {
    if (!item.is_string()) return invalid_argument("paths", call, "expected a sequence of strings");
    paths.push_back(item.get<std::string>());
  }
  return paths;
}

// Wraps a body that needs only the required text "path": a missing or non-string path answers with
// text_argument's error before the body runs.
ValueBody on_path(std::function<Result<json>(const fs::path&)> body) {
  return [body = std::move(body)](Call& call, const json& args) -> Result<json> {
    auto path = text_argument(args, "path", call);
    if (!path) return failure(path.error());
    return body(fs::path(*path));
  };
}

std::vector<PluginCommand> commands() {
  return {
      answering("resolve_directory",
                [](Call& call, const json& args) -> Result<json> {
                  auto word = text_argument(args, "directory", call);
                  if (!word) return failure(word.error());
                  auto path = optional_text(args, "path", call);
                  if (!path) return failure(path.error());
                  // The word is looked up with the application's identifier; when base_directory
                  // finds no folder for it, the call fails naming the word.
                  auto folder = base_directory(*word, call.app.context().configuration.identity.identifier);
                  if (!folder) return failure("Dossier « " + *word + " » inconnu sur ce poste.");
                  // The optional path is joined under the folder with operator/, so "docs/a.txt"
                  // gives "<folder>/docs/a.txt"; the result is normalised like every answer here.
                  return normal(path->has_value() ? *folder / **path : *folder);
                }),
      answering("resolve",
                [](Call& call, const json& args) -> Result<json> {
                  auto paths = path_list(args, call);
                  if (!paths) return failure(paths.error());
                  // With an error_code, current_path returns an empty path instead of throwing,
                  // and the parts are then joined onto nothing.
                  std::error_code error;
                  fs::path resolved = fs::current_path(error);
                  // Example: current folder "/home/u" and ["a", "../b"] give "/home/u/a/../b",
                  // which normal turns into "/home/u/b".
                  for (const std::string& path : *paths) resolved /= path;  // an absolute part starts afresh
                  return normal(resolved);
                }),
      answering("normalize", on_path([](const fs::path& path) -> Result<json> { return normal(path); })),
      answering("join",
                [](Call& call, const json& args) -> Result<json> {
                  auto paths = path_list(args, call);
                  if (!paths) return failure(paths.error());
                  std::string joined;
                  for (const std::string& path : *paths) {
                    // Empty parts are skipped so no doubled separator appears: ["a", "", "b/"]
                    // gives "a/b/" and then "a/b".
                    if (path.empty()) continue;
                    if (!joined.empty()) joined += '/';
                    joined += path;
                  }
                  return normal(joined);
                }),
      answering("dirname", on_path([](const fs::path& path) -> Result<json> {
                  // Normalising first matters because parent_path of "a/b/" is "a/b"; after
                  // trimming it is "a".
                  const fs::path trimmed = fs::path(normal(path));
                  if (trimmed == "/") return "/";
                  // A bare name such as "file.txt" has no parent part and answers ".".
                  return trimmed.has_parent_path() ? normal(trimmed.parent_path()) : ".";
                })),
      answering("extname", on_path([](const fs::path& path) -> Result<json> {
                  // extension() keeps the dot and takes only the last one: "a/b.tar.gz" gives
                  // ".gz", answered as "gz"; a name like ".bashrc" has no extension and answers
                  // "".
                  const std::string extension = fs::path(normal(path)).extension().string();
                  return extension.empty() ? extension : extension.substr(1);
                })),
      answering("basename",
                [](Call& call, const json& args) -> Result<json> {
                  auto path = text_argument(args, "path", call);
                  if (!path) return failure(path.error());
                  auto ext = optional_text(args, "ext", call);
                  if (!ext) return failure(ext.error());
                  std::string name = fs::path(normal(*path)).filename().string();
                  // The suffix is removed only when the name is strictly longer than it:
                  // "report.txt" with ".txt" gives "report", but "x.txt" with "x.txt" stays
                  // "x.txt".
                  if (ext->has_value() && name.size() > (*ext)->size() && name.ends_with(**ext)) {
                    name.resize(name.size() - (*ext)->size());
                  }
                  return name;
                }),
      answering("is_absolute", on_path([](const fs::path& path) -> Result<json> { return path.is_absolute(); })),
  };
}

}  // namespace

// The table answers under the plugin name "path".
std::unique_ptr<Plugin> path_plugin() { return std::make_unique<TablePlugin>("path", commands()); }

}  // namespace qv::framework::plugins
