#pragma once

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "framework/result.hpp"

namespace qv::shell {

// The platform steps of the carry-over, each answering the I/O error text; tests make
// one of them fail.
struct ProfileFileSystem {
  std::function<Result<void>(const std::filesystem::path& folder)> create_folders;
  std::function<Result<void>(const std::filesystem::path& file)> write_empty_file;
  std::function<Result<void>(const std::filesystem::path& from, const std::filesystem::path& to)> copy_file;
  std::function<Result<void>(const std::filesystem::path& from, const std::filesystem::path& to)> copy_link;
  std::function<Result<void>(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

// The steps as the file system takes them.
ProfileFileSystem system_profile_file_system();

// Copies the folder's content into `to` (created with its parents): folders recursively,
// files replacing what is there, symbolic links as links; FIFOs, sockets and devices
// are skipped. The first error ends the copy and is the answer.
Result<void> copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to,
                                const ProfileFileSystem& files = system_profile_file_system());

// Carries the former edition's web-view storage ("Local Storage", then "IndexedDB") from
// LOCALAPPDATA's com.marlune.paddora profile into com.marlune.vantor's, guarded by a
// marker file so that an interrupted carry-over resumes at the next start. The items
// carried are reported on `diagnostics`; a failure becomes a start-up warning.
void migrate_webview_profile(const std::optional<std::string>& local_app_data, std::ostream& diagnostics = std::cerr,
                             const ProfileFileSystem& files = system_profile_file_system());

// The same with this process's LOCALAPPDATA; on this desktop it is normally unset and
// nothing happens.
void migrate_webview_profile();

}  // namespace qv::shell
