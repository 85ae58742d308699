#include "shell/data_migration.hpp"

#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "commands/file_io.hpp"
#include "commands/utf8.hpp"
#include "framework/path_inside.hpp"
#include "shell_state/startup_warnings.hpp"

namespace qv::shell {
namespace {

// Carried over in this order, so that the lines on standard error come in it too.
constexpr std::array<std::string_view, 4> migrated_names = {
    commands::stock_file_name,
    commands::live_backup_file_name,
    commands::archive_file_name,
    commands::replay_backup_file_name,
};

// Name by name, so that a trailing separator makes no difference.
bool same_folder(const std::filesystem::path& first, const std::filesystem::path& second) {
  return framework::path_inside(first, second) && framework::path_inside(second, first);
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

Result<void> copy_through_temporary(const std::filesystem::path& from, const std::filesystem::path& to,
                                    commands::FileWriter& writer) {
  auto contents = commands::read_file(from);
  if (!contents) return failure(std::move(contents.error().text));
  return commands::write_file_atomic(to, *contents, commands::BackupRule::previous_contents, writer);
}

}  // namespace

void migrate_data_files(const commands::FolderLookup& folders, std::ostream& diagnostics,
                        commands::FileWriter& writer) {
  const std::filesystem::path new_folder = commands::data_dir(folders);
  const auto executable = folders.executable ? folders.executable() : std::nullopt;
  if (!executable || !executable->has_parent_path()) return;
  const std::filesystem::path old_folder = executable->parent_path();
  if (same_folder(old_folder, new_folder)) return;

  for (const std::string_view name : migrated_names) {
    const std::filesystem::path old_file = old_folder / name;
    const std::filesystem::path new_file = new_folder / name;
    // A file already in the data folder is never overwritten from the old one.
    if (!file_exists(old_file) || entry_exists(new_file)) continue;
    if (auto copied = copy_through_temporary(old_file, new_file, writer); !copied) {
      record_startup_warning("migration de " + std::string(name) + " impossible : " + copied.error());
      continue;
    }
    // Should the rename fail, the next start still skips the name: the new file exists.
    (void)writer.rename(old_file, commands::path_with_suffix(old_file, ".migrated"));
    diagnostics << "[migration] " << commands::lossy_utf8(old_file.native()) << " -> "
                << commands::lossy_utf8(new_file.native()) << " (ancien renommé .migrated)\n"
                << std::flush;
  }
}

}  // namespace qv::shell
