#pragma once

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>

#include "commands/atomic_write.hpp"
#include "commands/command_handler.hpp"
#include "commands/folders.hpp"
#include "commands/session_names.hpp"
#include "framework/result.hpp"
#include "shell_state/snapshot_state.hpp"

namespace qv::commands {

// Writes the page's text unchanged into the sessions folder (created when missing)
// through write_file_atomic, the previous file of that name kept as ".bak"; answers the
// file's full path as text. Two saves of one name take turns.
Result<std::string> auto_save_snapshot(std::string_view name, std::string_view content, const FolderLookup& folders,
                                       FileWriter& writer = system_file_writer());

// Reads "snapshot.json" (the path the state holds) as one JSON document of any kind.
Result<nlohmann::json> read_snapshot(const shell::SnapshotState& state);

// Rows auto_save_snapshot and read_snapshot.
std::span<const CommandRow> session_commands();

}  // namespace qv::commands
