/*
 * Turns the load and save functions for the stock, archive, live backup and replay backup files
 * into command rows, one load row and one save row for each file, all run inline on the main
 * thread. A load row calls its function with the system folder lookup and an emitter, then answers
 * with the text. A save row passes the page's "content" argument and answers true. The templates
 * bind each function at compile time, so a plain function pointer can fill CommandRow::body.
 */
#include "commands/data_file_commands.hpp"

#include "commands/data_files.hpp"
#include "commands/folders.hpp"

namespace qv::commands {
namespace {

using Load = Result<std::string> (*)(const FolderLookup&, const EventEmitter&);
using Save = Result<bool> (*)(std::string_view, const FolderLookup&);

// A recovered file is announced to every web view, not only to the caller.
EventEmitter emitter_of(const framework::AppHandle& app) {
  // The handle is captured by value, so the emitter stays usable wherever the load function keeps
  // or calls it.
  return [app](std::string_view event, const nlohmann::json& payload) { app.emit(event, payload); };
}

// The function is a template parameter because CommandBody is a plain function pointer with no
// room for captured state; each instantiation is a separate body.
template <Load load>
Result<nlohmann::json> answer_load(const CommandInput& input) {
  auto text = load(system_folder_lookup(), emitter_of(input.app));
  if (!text) return failure(std::move(text.error()));
  return nlohmann::json(std::move(*text));
}

template <Save save>
Result<nlohmann::json> answer_save(const CommandInput& input) {
  auto saved = save(input.argument("content"), system_folder_lookup());
  if (!saved) return failure(std::move(saved.error()));
  return nlohmann::json(true);
}

constexpr CommandRow load_row(std::string_view name, CommandBody body) {
  return {.name = name, .runs = Runs::inline_on_main, .body = body};
}

constexpr CommandRow save_row(std::string_view name, CommandBody body) {
  // Listing "content" as the only key makes the dispatcher reject a call that lacks it, before
  // answer_save runs.
  return {.name = name, .runs = Runs::inline_on_main, .argument_keys = {"content"}, .argument_count = 1, .body = body};
}

constexpr CommandRow kRows[] = {
    load_row("load_stock", answer_load<load_stock>),
    save_row("save_stock", answer_save<save_stock>),
    load_row("load_archive", answer_load<load_archive>),
    save_row("save_archive", answer_save<save_archive>),
    load_row("load_live_backup", answer_load<load_live_backup>),
    save_row("save_live_backup", answer_save<save_live_backup>),
    load_row("load_replay_backup", answer_load<load_replay_backup>),
    save_row("save_replay_backup", answer_save<save_replay_backup>),
};

}  // namespace

std::span<const CommandRow> data_file_commands() { return kRows; }

}  // namespace qv::commands
