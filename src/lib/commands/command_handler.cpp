#include "commands/command_handler.hpp"

#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "commands/app_info.hpp"
#include "commands/capture_window.hpp"
#include "commands/data_file_commands.hpp"
#include "commands/demo_commands.hpp"
#include "commands/fetch.hpp"
#include "commands/pdf_import.hpp"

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
};

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += detail;
  return text;
}

// A float as the page is told about it: the shortest text that reads back the same
// value, without exponent, and with ".0" when it has no decimals.
std::string float_text(double value) {
  char buffer[512];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The words after "invalid type: " for a value that is not a string.
std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::string:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unit value";
}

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

Result<std::string> read_string_argument(const framework::Payload& payload, std::string_view command,
                                         std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&payload);
  if (!json) {
    return failure(argument_error(command, key,
                                  "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                      " but the IPC call used a bytes payload"));
  }
  auto member = json->is_object() ? json->find(key) : json->end();
  if (!json->is_object() || member == json->end()) {
    return failure(
        argument_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (!member->is_string()) {
    return failure(argument_error(command, key, "invalid type: " + describe_value(*member) + ", expected a string"));
  }
  return member->get<std::string>();
}

bool dispatch(std::span<const CommandRow> table, framework::Call& call) {
  const CommandRow* row = find_row(table, call.name);
  if (!row) return false;
  if (row->runs == Runs::inline_on_main) {
    run_row(*row, call);
    return true;
  }
  // The whole call moves into the task; its arguments are read on the worker.
  framework::AppHandle app = call.app;
  app.spawn([row, call = std::move(call)]() mutable { run_row(*row, call); });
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
