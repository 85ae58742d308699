#include "framework/plugins/folders.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/executable_path.hpp"
#include "framework/path_inside.hpp"

namespace qv::framework::plugins {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> special(GUserDirectory directory) {
  const char* path = g_get_user_special_dir(directory);
  if (!path || !*path) return std::nullopt;
  return fs::path(path);
}

std::optional<fs::path> executable_folder() {
  const auto executable = executable_path();
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  return executable->parent_path();
}

std::optional<fs::path> user_binaries() {
  const char* bin = std::getenv("XDG_BIN_HOME");
  if (bin && *bin) return fs::path(bin);
  return fs::path(g_get_user_data_dir()).parent_path() / "bin";
}

}  // namespace

std::optional<fs::path> base_directory(std::string_view word, std::string_view identifier) {
  const std::string id(identifier);
  if (word == "appcache") return fs::path(g_get_user_cache_dir()) / id;
  if (word == "appconfig") return fs::path(g_get_user_config_dir()) / id;
  if (word == "appdata" || word == "applocaldata") return fs::path(g_get_user_data_dir()) / id;
  if (word == "applog") return fs::path(g_get_user_data_dir()) / id / "logs";
  if (word == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (word == "cache") return fs::path(g_get_user_cache_dir());
  if (word == "config") return fs::path(g_get_user_config_dir());
  if (word == "data" || word == "localdata") return fs::path(g_get_user_data_dir());
  if (word == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (word == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (word == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (word == "exe") return user_binaries();
  if (word == "font") return fs::path(g_get_user_data_dir()) / "fonts";
  if (word == "home") return fs::path(g_get_home_dir());
  if (word == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (word == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  // The page's resources are built into the executable; its folder is the nearest thing.
  if (word == "resource") return executable_folder();
  if (word == "runtime") {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return fs::path(runtime);
    return std::nullopt;
  }
  if (word == "temp") return fs::path(g_get_tmp_dir());
  if (word == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (word == "video") return special(G_USER_DIRECTORY_VIDEOS);
  return std::nullopt;  // "log" among them: this desktop keeps no per-user log folder
}

std::vector<fs::path> application_folders(std::string_view identifier) {
  std::vector<fs::path> folders;
  for (std::string_view word : {"appconfig", "appdata", "applocaldata", "appcache", "applog"}) {
    folders.push_back(*base_directory(word, identifier));
  }
  return folders;
}

Result<fs::path> owned_path(std::string_view path, std::string_view identifier) {
  const auto refused = [&] {
    return failure("Chemin refusé (hors des dossiers de l'application) : " + std::string(path));
  };
  // The system reads a path only up to a NUL, so a path holding one would be checked
  // whole but opened cut short.
  if (path.empty() || path.find('\0') != std::string_view::npos || !fs::path(path).is_absolute()) return refused();
  std::error_code error;
  // Symbolic links are followed as far as the path exists, so none leads outside. A
  // missing folder followed by ".." ("x/../") is dropped only lexically, after which the
  // rest can name an existing link: resolve again until nothing changes, so the path
  // checked is the one the system opens.
  fs::path resolved = fs::weakly_canonical(fs::path(path), error);
  for (int pass = 0; !error; ++pass) {
    if (pass == 8) return refused();
    fs::path again = fs::weakly_canonical(resolved, error);
    if (again == resolved) break;
    resolved = std::move(again);
  }
  if (error) return refused();
  for (const fs::path& folder : application_folders(identifier)) {
    const fs::path base = fs::weakly_canonical(folder, error);
    if (!error && path_inside(resolved, base)) return resolved;
  }
  return refused();
}

}  // namespace qv::framework::plugins
