#include "commands/command_handler.hpp"

#include <exception>
#include <string>
#include <vector>

#include "commands/app_info.hpp"
#include "commands/capture_window.hpp"
#include "commands/data_file_commands.hpp"
#include "commands/demo_commands.hpp"
#include "commands/fetch.hpp"
#include "commands/pdf_import.hpp"
#include "commands/dialog_commands.hpp"
#include "commands/reveal_path.hpp"
#include "commands/session_files.hpp"

namespace qv::commands {
namespace {

// Each family of commands brings its own rows; adding a family is one line here.
std::span<const CommandRow> (*const kFamilies[])() = {
    app_info_commands,
    data_file_commands,
    demo_commands,
    fetch_commands,
    pdf_import_commands,
    capture_commands,
    session_commands,
    reveal_commands,
    dialog_commands,
};

const CommandRow* find_row(std::span<const CommandRow> table, std::string_view name) {
  for (const CommandRow& row : table) {
    if (row.name.size() == name.size() && row.name == name) return &row;
  }
  return nullptr;
}

// Reads the row's arguments in order; at the first that cannot be read the call is
// answered with its error and the body never runs.
void run_row(const CommandRow& row, framework::Call& call) {
  std::array<std::string, kMaxArguments> values;
  for (std::size_t i = 0; i < row.argument_count; ++i) {
    auto value = read_string_argument(call.payload, row.name, row.argument_keys[i]);
    if (!value) {
      call.responder.reject(std::move(value.error()));
      return;
    }
    values[i] = std::move(*value);
  }
  CommandInput input{call.app, call.window, row, std::span<const std::string>(values.data(), row.argument_count)};
  Result<nlohmann::json> result;
  try {
    result = row.body(input);
  } catch (const std::exception& error) {
    result = failure(std::string("Erreur interne : ") + error.what());
  }
  call.responder.answer(std::move(result));
}

}  // namespace

const std::string& CommandInput::argument(std::string_view key) const {
  for (std::size_t i = 0; i < row.argument_count; ++i) {
    if (row.argument_keys[i] == key) return arguments[i];
  }
  static const std::string none;
  return none;
}

bool dispatch(std::span<const CommandRow> table, framework::Call& call) {
  const CommandRow* row = find_row(table, call.name);
  if (!row) return false;
  if (row->runs == Runs::inline_on_main) {
    run_row(*row, call);
    return true;
  }
  // The whole call moves into the task; its arguments are read on the worker. Should no
  // worker be had, the call is answered here with the reason.
  framework::AppHandle app = call.app;
  auto moved = std::make_shared<framework::Call>(std::move(call));
  if (auto spawned = app.spawn([row, moved] { run_row(*row, *moved); }); !spawned) {
    moved->responder.reject("La commande " + std::string(row->name) + " n'a pas pu démarrer : " + spawned.error());
  }
  return true;
}

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> rows;
    for (auto family : kFamilies) {
      auto family_rows = family();
      rows.insert(rows.end(), family_rows.begin(), family_rows.end());
    }
    return rows;
  }();
  return table;
}

bool invoke_handler(framework::Call& call) { return dispatch(command_table(), call); }

}  // namespace qv::commands
