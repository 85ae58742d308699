/*
 * Builds the snapshot's message text and native path from the executable path, both ending in
 * "snapshot.json" after its last '/'; only the text form goes through lossy_utf8.
 */
#include "shell_state/snapshot_state.hpp"

#include "context/utf8.hpp"

namespace qv::shell {

std::string snapshot_path_for(const std::optional<std::string>& executable_path) {
  constexpr std::string_view kName = "snapshot.json";
  if (!executable_path) return std::string(kName);
  auto slash = executable_path->rfind('/');
  if (slash == std::string::npos) return std::string(kName);
  return context::lossy_utf8(std::string_view(*executable_path).substr(0, slash + 1)) + std::string(kName);
}

std::filesystem::path snapshot_native_path_for(const std::optional<std::string>& executable_path) {
  constexpr std::string_view kName = "snapshot.json";
  // An unknown path, or one without '/', leaves the bare relative name, which is resolved against
  // the working directory.
  if (!executable_path) return std::string(kName);
  auto slash = executable_path->rfind('/');
  if (slash == std::string::npos) return std::string(kName);
  return executable_path->substr(0, slash + 1) + std::string(kName);
}

}  // namespace qv::shell
