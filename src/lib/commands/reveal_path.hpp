#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "commands/command_handler.hpp"
#include "commands/folders.hpp"
#include "framework/result.hpp"

namespace qv::commands {

inline constexpr std::string_view path_refused_text = "Chemin refusé (hors du dossier des sessions)";

// Starts the desktop's handler on a folder, without waiting for it; the error is the
// I/O error text ("program not found" when there is no handler).
using FolderOpener = std::function<Result<void>(const std::filesystem::path& folder)>;

// Opens the desktop's default handler (xdg-open, found by absolute path in PATH's
// absolute folders) on the folder: no shell, none of our descriptors inherited, the
// child reaped.
Result<void> open_with_desktop(const std::filesystem::path& folder);

// Shows the folder of a path inside the sessions folder. Both are made canonical (links,
// "." and ".." resolved); a path that does not exist, or whose canonical form is not
// the sessions folder or below it, is refused. What opens is the canonical folder that
// was checked: the path itself when it is a folder, else its folder.
Result<void> reveal_path(std::string_view path, const FolderLookup& folders, const FolderOpener& open = open_with_desktop);

// Row reveal_path.
std::span<const CommandRow> reveal_commands();

}  // namespace qv::commands
