#pragma once
// Inside of the framework: the desktop's folders by the words the path commands and the
// permission catalogue use ("appdata", "document", "temp", ...), and the rule that a
// path the page hands in must lie inside the application's own folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace qv::framework::plugins {

// The folder a word names for the application of this identifier; nothing for a word
// this desktop has no folder for (or that names no folder at all).
std::optional<std::filesystem::path> base_directory(std::string_view word, std::string_view identifier);

// The five folders of the application itself: appconfig, appdata, applocaldata, appcache, applog.
std::vector<std::filesystem::path> application_folders(std::string_view identifier);

// The path, made absolute and free of ".." and symbolic links, when it lies inside one of
// the application's folders (a path holding a NUL never does); otherwise "Chemin refusé (hors des dossiers de l'application) : <path>".
Result<std::filesystem::path> owned_path(std::string_view path, std::string_view identifier);

}  // namespace qv::framework::plugins
