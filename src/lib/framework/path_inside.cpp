#include "framework/path_inside.hpp"

namespace qv::framework {

bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path normal_path = path.lexically_normal();
  const std::filesystem::path normal_folder = folder.lexically_normal();
  // A folder without a name holds nothing.
  if (normal_folder.empty()) return false;
  auto part = normal_path.begin();
  for (const auto& component : normal_folder) {
    // An empty name is what a trailing separator leaves.
    if (component.empty()) continue;
    while (part != normal_path.end() && part->empty()) ++part;
    if (part == normal_path.end() || *part != component) return false;
    ++part;
  }
  return true;
}

}  // namespace qv::framework
