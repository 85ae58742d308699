#pragma once

#include <string>

namespace qv::commands {

// The answer of app_version: the program's version text.
std::string app_version();

}  // namespace qv::commands
