#pragma once

#include <filesystem>
#include <optional>

namespace qv::framework {

// The full path of the running executable, when the system tells it.
std::optional<std::filesystem::path> executable_path();

}  // namespace qv::framework
