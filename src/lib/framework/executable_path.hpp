#pragma once

#include <filesystem>
#include <optional>

namespace qv::framework {

// The full path of the running executable, when the system tells it. It is read once,
// as the program loads, before an update can rename a new file over it: afterwards the
// system would name the old file, gone, with " (deleted)" appended.
std::optional<std::filesystem::path> executable_path();

// The path that a /proc/<pid>/exe link names, without the " (deleted)" the system
// appends once that file has been removed or replaced (unless a file of that very name
// exists).
std::optional<std::filesystem::path> read_executable_link(const std::filesystem::path& link);

}  // namespace qv::framework
