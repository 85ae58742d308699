/*
 * Serves the auto_save_snapshot and read_snapshot commands, both on the worker pool. The first
 * validates the session name, creates the sessions folder, writes the content atomically with the
 * previous contents kept as a backup, and answers the file's path. The second reads the snapshot
 * file whose path the shell state holds. It requires valid UTF-8 and parseable JSON.
 */
#include "commands/session_files.hpp"

#include <utility>

#include "commands/json_files.hpp"
#include "commands/json_rules.hpp"
#include "commands/utf8.hpp"

namespace qv::commands {

Result<std::string> auto_save_snapshot(std::string_view name, std::string_view content, const FolderLookup& folders,
                                       FileWriter& writer) {
  // The name is checked before any folder is made, so a refused name touches nothing on disk; the
  // refusal quotes the name with escapes.
  if (!is_valid_session_name(name)) return failure(session_name_refusal(name));
  auto folder = sessions_dir(folders);
  if (!folder) return failure(std::move(folder.error()));
  if (auto made = writer.create_folders(*folder); !made) return failure(std::move(made.error()));
  const std::filesystem::path file = *folder / name;
  // The write takes the target's lock, so two saves of one name take turns.
  if (auto written = write_file_atomic(file, content, BackupRule::previous_contents, writer); !written) {
    return failure(std::move(written.error()));
  }
  return lossy_utf8(file.native());
}

Result<nlohmann::json> read_snapshot(const shell::SnapshotState& state) {
  const std::string shown = state.snapshot_path();
  const auto unreadable = [&shown](std::string_view why) {
    return failure("Impossible de lire " + shown + ": " + std::string(why));
  };
  auto bytes = read_file(state.native_path());
  if (!bytes) return unreadable(bytes.error().text);
  // The UTF-8 check comes before parsing, so an ill-formed file is reported as unreadable rather
  // than as invalid JSON.
  if (!is_valid_utf8(*bytes)) return unreadable(invalid_utf8_text);
  auto value = parse_json(*bytes);
  if (!value) return failure("JSON invalide: " + value.error());
  return value;
}

namespace {

Result<nlohmann::json> answer_auto_save(const CommandInput& input) {
  auto path = auto_save_snapshot(input.argument("name"), input.argument("content"), system_folder_lookup());
  if (!path) return failure(std::move(path.error()));
  return nlohmann::json(std::move(*path));
}

Result<nlohmann::json> answer_read_snapshot(const CommandInput& input) {
  const auto* state = input.app.state<shell::SnapshotState>();
  // Without a SnapshotState held by the app there is no path to read, so the command fails before
  // touching any file.
  if (!state) return failure("Impossible de lire snapshot.json: chemin inconnu");
  return read_snapshot(*state);
}

constexpr CommandRow kRows[] = {
    {.name = "auto_save_snapshot", .runs = Runs::worker_pool, .argument_keys = {"name", "content"},
     .argument_count = 2, .body = answer_auto_save},
    {.name = "read_snapshot", .runs = Runs::worker_pool, .body = answer_read_snapshot},
};

}  // namespace

std::span<const CommandRow> session_commands() { return kRows; }

}  // namespace qv::commands
