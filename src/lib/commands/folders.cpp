/*
 * Works out where the program keeps its files, from three lookups bundled in a FolderLookup:
 * application data, documents and the executable. data_dir prefers a subfolder of application
 * data, then the executable's folder, and the four data-file paths are built on it. sessions_dir
 * sits under documents. An Environment supplies variables and the account's home folder, so home,
 * configuration and documents folders resolve the same way from the process or from a supplied
 * table. The documents folder comes from user-dirs.dirs when that file names one, and otherwise is
 * Documents under home.
 */
#include "commands/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "commands/file_io.hpp"
#include "framework/executable_path.hpp"

namespace qv::commands {
namespace {

std::optional<std::filesystem::path> look_up(
    const std::function<std::optional<std::filesystem::path>()>& lookup) {
  // An unset std::function counts as no answer instead of being called, which would throw.
  if (!lookup) return std::nullopt;
  return lookup();
}

std::optional<std::string> non_empty_variable(const Environment& environment, const std::string& name) {
  if (!environment.variable) return std::nullopt;
  auto value = environment.variable(name);
  // An empty value counts as unset, so HOME= with nothing after it falls through to the account
  // database.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> account_home_folder() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit, which is why the buffer starts at 16384 bytes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer is too small, so it doubles and the lookup is retried. Any other
  // outcome leaves the loop, with found null when no entry came back.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found || !found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

void skip_blanks(std::string_view& line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
}

// One line of user-dirs.dirs, read as the desktop's own library reads it:
//   XDG_DOCUMENTS_DIR="$HOME/Documents"   or   XDG_DOCUMENTS_DIR="/absolute/path"
// Anything else (a comment, another folder, a relative value) gives nothing.
std::optional<std::filesystem::path> documents_entry(std::string_view line, const Environment& environment) {
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
  skip_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks(line);
  // Requiring '=' after the key and blanks rejects longer names that merely begin with it, such as
  // XDG_DOCUMENTS_DIRS.
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks(line);
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  bool relative_to_home = false;
  if (line.starts_with("$HOME")) {
    line.remove_prefix(5);
    relative_to_home = true;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  // The last quote on the line closes the value; a line without a closing quote gives nothing.
  const auto closing = line.rfind('"');
  if (closing == std::string_view::npos) return std::nullopt;
  line = line.substr(0, closing);
  if (line.ends_with('/')) line.remove_suffix(1);
  // A value of "/" is emptied by the trailing-slash strip and restored here as the root.
  if (!relative_to_home) return std::filesystem::path(line.empty() ? std::string_view("/") : line);
  auto home = home_folder(environment);
  if (!home) return std::nullopt;
  while (line.starts_with('/')) line.remove_prefix(1);
  // For example, "$HOME/Documents/" becomes "Documents" under home, and "$HOME" alone gives home
  // itself.
  return line.empty() ? *home : *home / line;
}

std::filesystem::path data_file_path(const FolderLookup& folders, std::string_view name) {
  return data_dir(folders) / name;
}

}  // namespace

Environment process_environment() {
  return Environment{
      [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
      },
      account_home_folder,
  };
}

// HOME wins over the account database; either one being empty counts as no answer.
std::optional<std::filesystem::path> home_folder(const Environment& environment) {
  if (auto home = non_empty_variable(environment, "HOME")) return std::filesystem::path(*home);
  if (!environment.account_home) return std::nullopt;
  auto home = environment.account_home();
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home);
}

std::optional<std::filesystem::path> user_configuration_folder(const Environment& environment) {
  if (auto configuration = non_empty_variable(environment, "XDG_CONFIG_HOME")) {
    return std::filesystem::path(*configuration);
  }
  auto home = home_folder(environment);
  if (!home) return std::nullopt;
  return *home / ".config";
}

std::optional<std::filesystem::path> user_documents_folder(const Environment& environment) {
  if (auto configuration = user_configuration_folder(environment)) {
    // An unreadable file, or one without a usable entry, falls back to Documents under home.
    if (auto contents = read_file(*configuration / "user-dirs.dirs")) {
      if (auto documents = documents_folder_named(*contents, environment)) return documents;
    }
  }
  auto home = home_folder(environment);
  if (!home) return std::nullopt;
  return *home / "Documents";
}

std::optional<std::filesystem::path> documents_folder_named(std::string_view user_dirs, const Environment& environment) {
  std::optional<std::filesystem::path> documents;
  // The last line that names the folder wins.
  while (!user_dirs.empty()) {
    const auto end = user_dirs.find('\n');
    if (auto entry = documents_entry(user_dirs.substr(0, end), environment)) documents = std::move(entry);
    user_dirs.remove_prefix(end == std::string_view::npos ? user_dirs.size() : end + 1);
  }
  return documents;
}

FolderLookup system_folder_lookup() {
  // Each lookup builds a fresh process environment, so variables are read when the folder is asked
  // for, not once.
  return FolderLookup{
      [] { return user_configuration_folder(process_environment()); },
      [] { return user_documents_folder(process_environment()); },
      framework::executable_path,
  };
}

std::filesystem::path data_dir(const FolderLookup& folders) {
  // This is used when neither lookup gives a folder, so files land in the working directory.
  std::filesystem::path folder = ".";
  if (auto application_data = look_up(folders.application_data)) {
    folder = *application_data / data_folder_name;
  } else if (auto executable = look_up(folders.executable); executable && executable->has_parent_path()) {
    folder = executable->parent_path();
  }
  std::error_code ignored;
  // Creation errors are ignored. The path is returned anyway, and a later read or write reports
  // the problem.
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

Result<std::filesystem::path> sessions_dir(const FolderLookup& folders) {
  auto documents = look_up(folders.documents);
  // Unlike data_dir, this creates nothing and has no fallback folder.
  if (!documents) return failure("unknown path");
  return *documents / data_folder_name / sessions_folder_name;
}

std::filesystem::path stock_path(const FolderLookup& folders) { return data_file_path(folders, stock_file_name); }
std::filesystem::path archive_path(const FolderLookup& folders) { return data_file_path(folders, archive_file_name); }
std::filesystem::path live_backup_path(const FolderLookup& folders) {
  return data_file_path(folders, live_backup_file_name);
}
std::filesystem::path replay_backup_path(const FolderLookup& folders) {
  return data_file_path(folders, replay_backup_file_name);
}

std::filesystem::path path_with_suffix(const std::filesystem::path& file, std::string_view suffix) {
  std::filesystem::path sibling = file;
  // The suffix is appended to the whole name, so stock.json gives stock.json.bak rather than
  // having its extension replaced.
  sibling += suffix;
  return sibling;
}

}  // namespace qv::commands
