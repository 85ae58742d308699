#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace qv::commands {

// The folder of our own inside the user's application-data and Documents folders.
inline constexpr std::string_view data_folder_name = "Qiro Vantor";
inline constexpr std::string_view sessions_folder_name = "sessions";

inline constexpr std::string_view stock_file_name = "stock.json";
inline constexpr std::string_view archive_file_name = "races_archive.json";
inline constexpr std::string_view live_backup_file_name = "live_backup.json";
inline constexpr std::string_view replay_backup_file_name = "replay_backup.json";

// Where the platform keeps the user's folders. Each lookup runs anew at every call
// (nothing is cached) and gives no value when the platform cannot say.
struct FolderLookup {
  std::function<std::optional<std::filesystem::path>()> application_data;
  std::function<std::optional<std::filesystem::path>()> documents;
  std::function<std::optional<std::filesystem::path>()> executable;  // the running program's full path
};

// The environment the desktop's folder rules read.
struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> variable;
  std::function<std::optional<std::string>()> account_home;  // the home folder of the user database
};

// This process's environment variables and user database entry.
Environment process_environment();

// The user's home folder: HOME when set and not empty, else the user database's entry.
std::optional<std::filesystem::path> home_folder(const Environment& environment);

// The user's configuration folder, which holds application data on this desktop:
// XDG_CONFIG_HOME when set and not empty, else ".config" in the home folder.
std::optional<std::filesystem::path> user_configuration_folder(const Environment& environment);

// The user's Documents folder: XDG_DOCUMENTS_DIR of "user-dirs.dirs" in the configuration
// folder, else "Documents" in the home folder (a desktop that names none, as for root).
std::optional<std::filesystem::path> user_documents_folder(const Environment& environment);

// The Documents folder that the text of a "user-dirs.dirs" names (its last
// XDG_DOCUMENTS_DIR line of "$HOME/..." or "/..." form), or nothing.
std::optional<std::filesystem::path> documents_folder_named(std::string_view user_dirs, const Environment& environment);

// The lookups of this process: its environment and its executable.
FolderLookup system_folder_lookup();

// "Qiro Vantor" in the application-data folder, else the executable's folder, else ".";
// created when missing. It always gives a path: when the folder cannot be created, the
// first write into it reports the problem.
std::filesystem::path data_dir(const FolderLookup& folders);

// "Qiro Vantor/sessions" in the Documents folder, neither created nor checked;
// "unknown path" when there is no Documents folder.
Result<std::filesystem::path> sessions_dir(const FolderLookup& folders);

std::filesystem::path stock_path(const FolderLookup& folders);
std::filesystem::path archive_path(const FolderLookup& folders);
std::filesystem::path live_backup_path(const FolderLookup& folders);
std::filesystem::path replay_backup_path(const FolderLookup& folders);

// The path's text with the suffix appended: a.json with ".tmp" gives a.json.tmp.
std::filesystem::path path_with_suffix(const std::filesystem::path& file, std::string_view suffix);

}  // namespace qv::commands
