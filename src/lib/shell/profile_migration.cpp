/*
 * Carries the stored page data of a former browser profile (its local storage and IndexedDB
 * folders) into the current profile at start-up. Every write goes through a ProfileFileSystem of
 * callbacks, whose system form comes from system_profile_file_system, so tests can make any step
 * fail. carry_over decides whether to act, writes a marker file, copies each item into a staging
 * folder with copy_dir_recursive and renames it into place. The marker lets a run cut short resume
 * at the next start. migrate_webview_profile turns the outcome into a start-up warning or a
 * diagnostics line.
 */
#include "shell/profile_migration.hpp"

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/atomic_write.hpp"
#include "commands/file_io.hpp"
#include "commands/utf8.hpp"
#include "shell_state/startup_warnings.hpp"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// The first item also serves as the sign that the current profile already holds data of its own.
constexpr std::array<std::string_view, 2> kItems = {"Local Storage", "IndexedDB"};

Result<void> from_error(const std::error_code& error) {
  if (!error) return {};
  return failure(commands::io_error_text(error.value()));
}

// A dangling link counts as existing, since the link itself is tested.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);  // a link to a folder counts
}

}  // namespace

ProfileFileSystem system_profile_file_system() {
  ProfileFileSystem files;
  files.create_folders = [](const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return from_error(error);
  };
  files.write_empty_file = [](const fs::path& file) { return commands::replace_file(file, ""); };
  files.copy_file = [](const fs::path& from, const fs::path& to) {
    return commands::system_file_writer().copy(from, to);
  };
  // The existing target is removed first, since copy_symlink fails when the destination exists.
  files.copy_link = [](const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (entry_exists(to)) fs::remove(to, error);
    error.clear();
    fs::copy_symlink(from, to, error);
    return from_error(error);
  };
  files.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return from_error(error);
  };
  return files;
}

Result<void> copy_dir_recursive(const fs::path& from, const fs::path& to, const ProfileFileSystem& files) {
  if (auto made = files.create_folders(to); !made) return made;
  std::error_code error;
  fs::directory_iterator entries(from, error);
  if (error) return from_error(error);
  for (auto entry = fs::begin(entries); entry != fs::end(entries); entry.increment(error)) {
    if (error) return from_error(error);
    const fs::path target = to / entry->path().filename();
    const auto status = entry->symlink_status(error);
    if (error) return from_error(error);
    // A default result is success, so entries of other types are skipped without error.
    Result<void> copied;
    if (fs::is_symlink(status)) {
      // A link is carried as a link: following it could copy a whole folder from
      // elsewhere, or loop.
      copied = files.copy_link(entry->path(), target);
    } else if (fs::is_directory(status)) {
      copied = copy_dir_recursive(entry->path(), target, files);
    } else if (fs::is_regular_file(status)) {
      copied = files.copy_file(entry->path(), target);
    }
    // FIFOs, sockets and devices hold no stored settings; reading one could hang.
    if (!copied) return copied;
  }
  // Catches an error from the last increment, which ends the loop without passing through the
  // check inside it.
  if (error) return from_error(error);
  return {};
}

namespace {

// Runs the carry-over; gives the items carried, or the error text for the warning.
Result<std::vector<std::string_view>> carry_over(const fs::path& local, const ProfileFileSystem& files) {
  const fs::path former = local / "com.marlune.paddora" / "EBWebView" / "Default";
  const fs::path root = local / "com.marlune.vantor" / "EBWebView";
  const fs::path current = root / "Default";
  const fs::path marker = root / ".qiro-migration-pending";

  const bool marked = entry_exists(marker);
  std::error_code ignored;
  // With nothing to carry, a stale marker is removed.
  if (!is_folder(former)) {
    fs::remove(marker, ignored);
    return std::vector<std::string_view>{};
  }
  // Without the marker, existing local storage means this profile is already in use, so nothing is
  // copied. With the marker, an earlier run was interrupted and is resumed.
  if (!marked && entry_exists(current / kItems[0])) return std::vector<std::string_view>{};
  if (auto made = files.create_folders(current); !made) return failure("création du profil : " + made.error());
  // The marker is written before any copy, so a crash partway through is resumed at the next start
  // even though the first item may already exist.
  if (auto written = files.write_empty_file(marker); !written) {
    return failure("marqueur de migration : " + written.error());
  }
  std::vector<std::string_view> carried;
  for (const std::string_view item : kItems) {
    const fs::path source = former / item;
    const fs::path target = current / item;
    // An item that is missing from the former profile, or already renamed into place by an earlier
    // run, is skipped.
    if (!is_folder(source) || entry_exists(target)) continue;
    const fs::path staging = current / (std::string(item) + ".migrating");
    // Leftovers of an interrupted copy are cleared first. The target name appears only through the
    // rename, so it never names a half-copied folder.
    fs::remove_all(staging, ignored);
    if (auto copied = copy_dir_recursive(source, staging, files); !copied) {
      return failure("copie " + std::string(item) + " : " + copied.error());
    }
    if (auto renamed = files.rename(staging, target); !renamed) {
      return failure("renommage " + std::string(item) + " : " + renamed.error());
    }
    carried.push_back(item);
  }
  // The marker is removed only after every item has succeeded; on any failure it stays, so the
  // next start tries again.
  fs::remove(marker, ignored);
  return carried;
}

}  // namespace

void migrate_webview_profile(const std::optional<std::string>& local_app_data, std::ostream& diagnostics,
                             const ProfileFileSystem& files) {
  // With the variable unset or not valid UTF-8, nothing is done.
  if (!local_app_data || !commands::is_valid_utf8(*local_app_data)) return;
  auto carried = carry_over(fs::path(*local_app_data), files);
  if (!carried) {
    record_startup_warning("Récupération des réglages de l'ancienne version incomplète : " + carried.error());
    return;
  }
  if (carried->empty()) return;
  // For example, the line ends with ["Local Storage", "IndexedDB"] when both items were carried.
  diagnostics << "[migration] données WebView2 paddora -> vantor : [";
  for (std::size_t i = 0; i < carried->size(); ++i) {
    diagnostics << (i ? ", " : "") << '"' << (*carried)[i] << '"';
  }
  diagnostics << "]\n" << std::flush;
}

void migrate_webview_profile() {
  const char* value = std::getenv("LOCALAPPDATA");
  migrate_webview_profile(value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace qv::shell
