/*
 * Tests owned_path, which takes a path as text plus the application identifier. It returns either
 * the resolved path inside the application's data or cache folder, or a refusal message that
 * repeats the input. A file-scope Desktop points the XDG folder variables at a fresh temporary
 * tree before any test runs, and removes that tree at exit. Real symlinks, one leading to / and
 * one to a sibling folder, make the check depend on the file system and not on the text alone.
 */
#include "framework/plugins/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIdentifier = "fr.qiro.vantor.test";

// The desktop's folders are read once per process, so they point into a folder of this
// test before anything reads them.
struct Desktop {
  fs::path root;
  Desktop() {
    std::string pattern = (fs::temp_directory_path() / "qv-test-XXXXXX").string();
    // mkdtemp fills in the X's and creates the folder; on failure the process aborts, since the
    // variables would point nowhere.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    // canonical resolves any link in the temporary path, so expected paths compare equal to
    // resolved answers.
    root = fs::canonical(pattern);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  ~Desktop() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};
// A namespace-scope object, built during static initialisation, before any test reads the desktop
// folders.
const Desktop desktop;

std::string refusal(const std::string& path) { return "Chemin refusé (hors des dossiers de l'application) : " + path; }

}  // namespace

TEST(OwnedPath, AcceptsOnlyWhatLiesInsideTheApplicationFolders) {
  const fs::path data = desktop.root / "data" / kIdentifier;
  fs::create_directories(data / "icons");
  // out leads to the root of the file system, while in is a harmless alias of icons inside the
  // data folder.
  fs::create_symlink("/", data / "out");
  fs::create_symlink("icons", data / "in");
  const std::string d = data.native();
  struct Case {
    std::string path;
    std::optional<fs::path> owned;  // nothing: refused
  };
  // A missing folder followed by .. is dropped as text before links are resolved; a path under the
  // cache folder also counts as owned.
  const Case cases[] = {
      {d + "/icons/tray.png", data / "icons" / "tray.png"},
      {d + "/in/../in/./tray.png", data / "icons" / "tray.png"},
      {d + "/missing/../icons/tray.png", data / "icons" / "tray.png"},
      {(desktop.root / "cache" / kIdentifier / "a.png").native(), desktop.root / "cache" / kIdentifier / "a.png"},
      {d + "/../../../etc/hostname", std::nullopt},
      {d + "/out/etc/hostname", std::nullopt},
      // Once "missing/.." is dropped, "out" is an existing link that leads outside.
      {d + "/missing/../out/etc/hostname", std::nullopt},
      {d + "/missing/../in/tray.png", data / "icons" / "tray.png"},
      {"/etc/hostname", std::nullopt},
      {"relative/tray.png", std::nullopt},
      {"", std::nullopt},
      // The system would open only what comes before the NUL.
      {d + "/icons/tray.png" + std::string(1, '\0') + "/x", std::nullopt},
      {d + "/missing/.." + std::string(1, '\0'), std::nullopt},
  };
  for (const auto& [path, owned] : cases) {
    const auto answer = qv::framework::plugins::owned_path(path, kIdentifier);
    if (owned) {
      ASSERT_TRUE(answer) << path << ": " << answer.error();
      EXPECT_EQ(*answer, *owned) << path;
    } else {
      // On refusal, the message is the fixed prefix followed by the exact input, NUL bytes
      // included.
      ASSERT_FALSE(answer) << path << " gave " << *answer;
      EXPECT_EQ(answer.error(), refusal(path));
    }
  }
}
