#pragma once

#include <span>
#include <string_view>

#include "commands/command_handler.hpp"

namespace qv::commands {

// The demonstration session as the program carries it: the bytes of demo_session.json,
// made by tools/race_fixtures and built into the executable unchanged.
std::string_view demonstration_session_text();

// Row load_demo_data: answers those bytes as one JSON string, never parsed or rewritten.
std::span<const CommandRow> demo_commands();

}  // namespace qv::commands
