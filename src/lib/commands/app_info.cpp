#include "commands/app_info.hpp"

#include "context/identity.hpp"
#include "shell_state/startup_warnings.hpp"

namespace qv::commands {
namespace {

Result<nlohmann::json> answer_app_version(const CommandInput&) { return nlohmann::json(app_version()); }

// Each warning is handed out once: the list is taken, and empty, before the answer is made.
Result<nlohmann::json> answer_startup_warnings(const CommandInput&) {
  return nlohmann::json(shell::take_startup_warnings());
}

constexpr CommandRow kRows[] = {
    {.name = "app_version", .runs = Runs::inline_on_main, .body = answer_app_version},
    {.name = "startup_warnings", .runs = Runs::inline_on_main, .body = answer_startup_warnings},
};

}  // namespace

std::string app_version() { return std::string(context::version()); }

std::span<const CommandRow> app_info_commands() { return kRows; }

}  // namespace qv::commands
