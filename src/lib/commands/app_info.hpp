#pragma once

#include <span>
#include <string>

#include "commands/command_handler.hpp"

namespace qv::commands {

// The program's version text, the answer of app_version.
std::string app_version();

// Rows app_version and startup_warnings.
std::span<const CommandRow> app_info_commands();

}  // namespace qv::commands
