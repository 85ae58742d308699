#pragma once
// The install step: a verified package (a gzip tarball of the program folder's content)
// is unpacked beside the program folder, then swapped in by two renames. The running
// executable is never written over: its folder is renamed aside, and the new folder
// takes its name, so the next start is the new build.

#include <filesystem>
#include <span>
#include <string>

#include "framework/result.hpp"

namespace qv::updater {

struct InstallPlace {
  std::filesystem::path program_folder;  // the folder of the running executable
  std::string executable_name;           // the file the new build must hold too
  std::filesystem::path tar = "/usr/bin/tar";
};

// The place of the running program, from the executable's path.
Result<InstallPlace> running_install_place();

// Whether an update can be installed there: the folder and the one holding it must be
// ours to write (an installation by a package manager is not). The error is the page's text.
Result<void> check_writable(const InstallPlace& place);

// Unpacks the bytes beside the folder and swaps them in. Nothing changes when any step
// before the swap fails; the previous build is removed afterwards.
Result<void> install_package(std::span<const unsigned char> package, const InstallPlace& place);

}  // namespace qv::updater
