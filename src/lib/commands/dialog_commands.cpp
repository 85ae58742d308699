/*
 * Builds the three JSON dialog commands on one asker function. Each command makes a single-type
 * request with file_request and passes it through ask_for_files, which turns an empty outcome into
 * the cancelled text. It then reads or writes the chosen native paths. dialogs_of wraps an
 * application handle into that asker, and the row table binds each command name to a body that
 * builds the asker from the input's app and forwards its arguments.
 */
#include "commands/dialog_commands.hpp"

#include "commands/atomic_write.hpp"
#include "commands/json_files.hpp"

namespace qv::commands {
namespace {

framework::FileType json_files() { return {"Fichiers JSON", {"json"}}; }

}  // namespace

AskForFile dialogs_of(const framework::AppHandle& app) {
  // The handle is captured by value, so the asker stays usable after the caller's reference is
  // gone.
  return [app](framework::FileDialogRequest request) { return app.ask_file(std::move(request)); };
}

framework::FileDialogRequest file_request(framework::FileDialogKind kind, framework::FileType type) {
  framework::FileDialogRequest request;
  request.kind = kind;
  request.file_types.push_back(std::move(type));
  return request;
}

Result<framework::FileDialogOutcome> ask_for_files(const AskForFile& ask, framework::FileDialogRequest request) {
  auto chosen = ask(std::move(request));
  if (chosen.empty()) return failure(std::string(cancelled_text));
  // Only non-empty outcomes get past this point, so callers may take front() without checking.
  return chosen;
}

Result<nlohmann::json> open_json_file(const AskForFile& ask) {
  auto chosen = ask_for_files(ask, file_request(framework::FileDialogKind::pick_one, json_files()));
  if (!chosen) return failure(std::move(chosen.error()));
  // Only the first chosen path is read, even if the dialog gave back more than one.
  return read_json_file(chosen->front());
}

Result<nlohmann::json> open_json_files(const AskForFile& ask) {
  auto chosen = ask_for_files(ask, file_request(framework::FileDialogKind::pick_several, json_files()));
  if (!chosen) return failure(std::move(chosen.error()));
  // The answer is always an array, in the order the dialog gave the paths, so choosing one file
  // gives a one-element array.
  nlohmann::json values = nlohmann::json::array();
  // The first file that fails ends the command; the later ones are not opened.
  for (const auto& path : *chosen) {
    auto value = read_json_file(path);
    if (!value) return failure(std::move(value.error()));
    values.push_back(std::move(*value));
  }
  return values;
}

Result<nlohmann::json> save_json_file(const AskForFile& ask, std::string_view content, std::string_view default_name) {
  auto request = file_request(framework::FileDialogKind::save, json_files());
  // The name is copied into the request, so the argument's view need not outlive the dialog.
  request.suggested_name = std::string(default_name);
  auto chosen = ask_for_files(ask, std::move(request));
  if (!chosen) return failure(std::move(chosen.error()));
  // Written byte for byte, whatever it holds (CSV and text exports come this way too);
  // a replaced file keeps its former contents as ".bak".
  if (auto written = write_file_atomic(chosen->front(), content, BackupRule::previous_contents); !written) {
    return failure(std::move(written.error()));
  }
  return nlohmann::json(true);
}

namespace {

Result<nlohmann::json> answer_open_one(const CommandInput& input) { return open_json_file(dialogs_of(input.app)); }

Result<nlohmann::json> answer_open_several(const CommandInput& input) {
  return open_json_files(dialogs_of(input.app));
}

Result<nlohmann::json> answer_save(const CommandInput& input) {
  return save_json_file(dialogs_of(input.app), input.argument("content"), input.argument("defaultName"));
}

// All three rows run on the worker pool because the asker blocks until the dialog closes.
// argument_count matches the two keys that answer_save reads.
constexpr CommandRow kRows[] = {
    {.name = "open_json_file", .runs = Runs::worker_pool, .body = answer_open_one},
    {.name = "open_json_files", .runs = Runs::worker_pool, .body = answer_open_several},
    {.name = "save_json_file", .runs = Runs::worker_pool, .argument_keys = {"content", "defaultName"},
     .argument_count = 2, .body = answer_save},
};

}  // namespace

std::span<const CommandRow> dialog_commands() { return kRows; }

}  // namespace qv::commands
