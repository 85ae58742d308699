#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"
#include "framework/command.hpp"
#include "framework/result.hpp"

namespace qv::commands {

// Where a command's body runs: inline on the main thread, inside the web view's request
// callback (the short ones), or as a task on the worker pool (those that block).
enum class Runs { inline_on_main, worker_pool };

struct CommandInput;
using CommandBody = Result<nlohmann::json> (*)(const CommandInput& input);

inline constexpr std::size_t kMaxArguments = 2;

// One row of the command table. Every page argument is a JSON string, read by key in
// the order listed; the body runs only once all of them have been read.
struct CommandRow {
  std::string_view name;
  Runs runs;
  std::array<std::string_view, kMaxArguments> argument_keys{};
  std::size_t argument_count = 0;
  CommandBody body = nullptr;
};

// What a body receives: the application handle of the calling web view, the calling
// window's label, and the page's arguments, already read as texts in the row's order.
struct CommandInput {
  framework::AppHandle app;
  std::string_view window;
  const CommandRow& row;
  std::span<const std::string> arguments;

  // The text of the row's argument with this key (the key must be one of the row's).
  const std::string& argument(std::string_view key) const;
};

// The application's command handler: finds the call's name in the command table and
// answers it (inline rows) or hands it whole to a worker task (worker-pool rows).
// Returns false for a name outside the table, leaving the call unanswered.
bool invoke_handler(framework::Call& call);

// The dispatch over any table (the application's, or a test's).
bool dispatch(std::span<const CommandRow> table, framework::Call& call);

// Every row of the application, gathered from the command families.
std::span<const CommandRow> command_table();

}  // namespace qv::commands
