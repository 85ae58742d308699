// The rule that a path the page hands in (an icon, a tray image) lies inside the
// application's own folders: any text, against real folders holding a symbolic link
// that leads out of them. An accepted path is absolute, free of "." and "..", already
// resolved (up to a trailing "/"), and inside one of the folders; a refusal names the path.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "check.hpp"
#include "framework/plugins/folders.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIdentifier = "fr.qiro.vantor";
std::vector<fs::path> folders;

bool inside(const fs::path& path, const fs::path& folder) {
  auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// A folder may come back with a trailing "/" (".." at the end of the page's path).
fs::path without_trailing_separator(const fs::path& path) {
  return path.has_filename() || path == path.root_path() ? path : path.parent_path();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The desktop's folders are read once, so they are set before the first call. Every
  // run (and every parallel job) shares the one set of folders, which nothing changes.
  const fs::path root = fs::temp_directory_path() / "qv-fuzz-owned-path";
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    ::setenv(variable, (root / variable).c_str(), 1);
  }
  for (const fs::path& folder : qv::framework::plugins::application_folders(kIdentifier)) {
    fs::create_directories(folder / "icons");
    folders.push_back(fs::canonical(folder));
  }
  std::error_code ignored;
  fs::create_symlink("/", folders[1] / "out", ignored);
  fs::create_symlink("../../..", folders[1] / "icons" / "up", ignored);
  fs::create_symlink("icons", folders[1] / "in", ignored);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string text(qv::fuzz::text_of(data, size));
  // A leading "@" stands for the data folder, so that the fuzzer reaches inside it.
  if (text.starts_with('@')) text = folders[1].native() + "/" + text.substr(1);
  const auto owned = qv::framework::plugins::owned_path(text, kIdentifier);
  if (!owned) {
    QV_FUZZ_CHECK(owned.error() == "Chemin refusé (hors des dossiers de l'application) : " + text);
    return 0;
  }
  QV_FUZZ_CHECK(owned->is_absolute() && owned->lexically_normal() == *owned);
  for (const auto& part : *owned) QV_FUZZ_CHECK(part != "." && part != "..");
  std::error_code error;
  const fs::path again = fs::weakly_canonical(*owned, error);
  // A name too long for the system can pass once behind a missing folder ("x/../").
  if (error != std::errc::filename_too_long) {
    QV_FUZZ_CHECK(!error && without_trailing_separator(again) == without_trailing_separator(*owned));
  }
  bool found = false;
  for (const fs::path& folder : folders) found = found || inside(without_trailing_separator(*owned), folder);
  QV_FUZZ_CHECK(found);
  return 0;
}
