#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <span>
#include <string_view>

#include "commands/command_handler.hpp"
#include "framework/dialogs.hpp"
#include "framework/result.hpp"

namespace qv::commands {

// The one answer of every dialog command when no file comes back: the user cancelled,
// or the dialog could not be shown.
inline constexpr std::string_view cancelled_text = "Annulé";

// Shows a file dialog and waits for it (worker threads).
using AskForFile = std::function<framework::FileDialogOutcome(framework::FileDialogRequest)>;

// The application's dialogs, asked through its handle.
AskForFile dialogs_of(const framework::AppHandle& app);

// A dialog request of one file type, for instance {"Fichiers JSON", {"json"}}.
framework::FileDialogRequest file_request(framework::FileDialogKind kind, framework::FileType type);

// Asks and gives the chosen paths, or "Annulé" when none came back.
Result<framework::FileDialogOutcome> ask_for_files(const AskForFile& ask, framework::FileDialogRequest request);

// The three JSON dialog commands. Files are read and written through their native paths.
Result<nlohmann::json> open_json_file(const AskForFile& ask);
Result<nlohmann::json> open_json_files(const AskForFile& ask);
Result<nlohmann::json> save_json_file(const AskForFile& ask, std::string_view content, std::string_view default_name);

// Rows open_json_file, open_json_files and save_json_file.
std::span<const CommandRow> dialog_commands();

}  // namespace qv::commands
