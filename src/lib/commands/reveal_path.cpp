#include "commands/reveal_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "commands/child_process.hpp"
#include "commands/file_io.hpp"
#include "framework/path_inside.hpp"

namespace qv::commands {
namespace {

std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

// The handler by absolute path: only absolute folders of PATH are searched, never the
// working folder.
std::optional<std::filesystem::path> find_desktop_handler() {
  const char* search = std::getenv("PATH");
  std::string_view folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    if (folder.starts_with('/')) {
      std::filesystem::path candidate = std::filesystem::path(folder) / "xdg-open";
      struct stat status {};
      if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace

Result<void> open_with_desktop(const std::filesystem::path& folder) {
  auto handler = find_desktop_handler();
  if (!handler) return failure("program not found");
  // Nobody waits for the handler (it may stay as the file manager), but it is reaped.
  return start_child({.program = *handler, .arguments = {folder.string()}});
}

Result<void> reveal_path(std::string_view path, const FolderLookup& folders, const FolderOpener& open) {
  auto sessions = sessions_dir(folders);
  if (!sessions) return failure(std::move(sessions.error()));
  const auto canonical_sessions = canonical_form(*sessions);
  const auto canonical_path = canonical_form(std::filesystem::path(std::string(path)));
  if (!canonical_sessions || !canonical_path || !framework::path_inside(*canonical_path, *canonical_sessions)) {
    return failure(std::string(path_refused_text));
  }
  // The folder opened is the one that was checked, never the page's text again: a link
  // changed in between cannot lead elsewhere.
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::is_directory(*canonical_path, error) ? *canonical_path : canonical_path->parent_path();
  return open(folder);
}

namespace {

Result<nlohmann::json> answer_reveal_path(const CommandInput& input) {
  auto revealed = reveal_path(input.argument("path"), system_folder_lookup());
  if (!revealed) return failure(std::move(revealed.error()));
  return nlohmann::json(nullptr);
}

constexpr CommandRow kRows[] = {
    {.name = "reveal_path", .runs = Runs::inline_on_main, .argument_keys = {"path"}, .argument_count = 1,
     .body = answer_reveal_path},
};

}  // namespace

std::span<const CommandRow> reveal_commands() { return kRows; }

}  // namespace qv::commands
