#pragma once

#include <span>

#include "commands/command_handler.hpp"

namespace qv::commands {

// Rows of the eight load and save commands over the four data files.
std::span<const CommandRow> data_file_commands();

}  // namespace qv::commands
