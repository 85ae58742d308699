#pragma once

#include <filesystem>

namespace qv::framework {

// Whether the path is the folder or lies under it, compared name by name (so "/data/st"
// is not inside "/data/s", and a trailing separator on either side makes no difference).
// The test is on the text alone, with "." and ".." taken lexically: whoever hands in a
// path from outside resolves its links first, or a link followed by ".." could pass.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace qv::framework
