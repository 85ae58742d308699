/*
 * Reads the executable's path once and keeps it: the path is held in a function-local static, and
 * a namespace-scope flag forces that read during static initialisation.
 */
#include "framework/executable_path.hpp"

#include <string_view>
#include <system_error>

namespace qv::framework {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

const std::optional<std::filesystem::path>& path_at_start() {
  static const std::optional<std::filesystem::path> path = read_executable_link("/proc/self/exe");
  return path;
}

// Read while the program loads, before anything of ours runs.
[[maybe_unused]] const bool kReadAtLoad = path_at_start().has_value();

}  // namespace

std::optional<std::filesystem::path> read_executable_link(const std::filesystem::path& link) {
  std::error_code error;
  auto path = std::filesystem::read_symlink(link, error);
  // A failed read or an empty target gives no path.
  if (error || path.empty()) return std::nullopt;
  const std::string& text = path.native();
  // E.g. "/opt/app (deleted)" gives "/opt/app", unless a file of that full name exists.
  if (text.ends_with(kDeletedMark) && !std::filesystem::exists(path, error)) {
    return std::filesystem::path(text.substr(0, text.size() - kDeletedMark.size()));
  }
  return path;
}

std::optional<std::filesystem::path> executable_path() { return path_at_start(); }

}  // namespace qv::framework
