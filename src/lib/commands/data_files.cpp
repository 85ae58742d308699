/*
 * Loads and saves the four data files. Each load or save command takes its path from the folder
 * lookup and passes it to load_data_file or save_data_file. Loading tries the file first, then its
 * ".bak" sibling, and tells the page through the emitter when the sibling stood in. Saving goes
 * through write_file_atomic with the JSON-or-damaged backup rule.
 */
#include "commands/data_files.hpp"

#include <utility>

#include "commands/file_io.hpp"
#include "commands/json_rules.hpp"
#include "commands/utf8.hpp"

namespace qv::commands {
namespace {

void announce_recovery(const EventEmitter& emit, const std::filesystem::path& file) {
  // An empty emitter means there is no one to tell, so recovery still succeeds, only without an
  // event.
  if (!emit) return;
  // The page is told when it can be; a failed emit leaves the answer as it is.
  try {
    emit(storage_recovered_event, nlohmann::json(lossy_utf8(file.filename().native())));
  } catch (...) {
  }
}

}  // namespace

Result<std::string> load_data_file(const EventEmitter& emit, const std::filesystem::path& file) {
  auto contents = read_file(file);
  if (contents && is_json_document(*contents)) return std::move(*contents);
  // This is decided from the main file alone, before the backup is read. A file that was read but
  // is not JSON counts as present, so it ends in the damaged-file error rather than an empty
  // start.
  const bool missing = !contents && contents.error().missing();

  // The backup is tried whenever the main file is unusable, including when it is missing, so a
  // lost file with a good ".bak" still recovers.
  auto backup = read_file(path_with_suffix(file, ".bak"));
  if (backup && is_json_document(*backup)) {
    announce_recovery(emit, file);
    return std::move(*backup);
  }
  if (missing) return std::string();
  return failure(std::string(damaged_data_file_text));
}

Result<bool> save_data_file(const std::filesystem::path& file, std::string_view content, FileWriter& writer) {
  auto written = write_file_atomic(file, content, BackupRule::json_or_damaged, writer);
  if (!written) return failure(std::move(written.error()));
  return true;
}

// Paths are rebuilt on every call, so data_dir runs and creates its folder each time.
Result<std::string> load_stock(const FolderLookup& folders, const EventEmitter& emit) {
  return load_data_file(emit, stock_path(folders));
}
Result<bool> save_stock(std::string_view content, const FolderLookup& folders) {
  return save_data_file(stock_path(folders), content);
}
Result<std::string> load_archive(const FolderLookup& folders, const EventEmitter& emit) {
  return load_data_file(emit, archive_path(folders));
}
Result<bool> save_archive(std::string_view content, const FolderLookup& folders) {
  return save_data_file(archive_path(folders), content);
}
Result<std::string> load_live_backup(const FolderLookup& folders, const EventEmitter& emit) {
  return load_data_file(emit, live_backup_path(folders));
}
Result<bool> save_live_backup(std::string_view content, const FolderLookup& folders) {
  return save_data_file(live_backup_path(folders), content);
}
Result<std::string> load_replay_backup(const FolderLookup& folders, const EventEmitter& emit) {
  return load_data_file(emit, replay_backup_path(folders));
}
Result<bool> save_replay_backup(std::string_view content, const FolderLookup& folders) {
  return save_data_file(replay_backup_path(folders), content);
}

}  // namespace qv::commands
