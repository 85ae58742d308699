/*
 * Checks how the folder helpers resolve the configuration, documents, data and sessions folders
 * from injected lookups rather than the real process environment. Each case builds an Environment
 * from a variable map and an account-home callback, or a FolderLookup from three optional-path
 * callbacks. Everything is rooted in a fresh temporary folder, so any folder a helper creates
 * lands there. Expected paths are written with "@" and expanded the same way as the inputs, so one
 * table serves every run.
 */
#include "commands/folders.hpp"

#include <gtest/gtest.h>

#include <map>

#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qv::commands::Environment;
using qv::commands::FolderLookup;

// "@" in a case's paths stands for the test's own temporary folder.
std::string placed(std::string text, const fs::path& root) {
  // The search resumes just past the inserted root, so an "@" inside the root path itself is not
  // replaced again; with root "/tmp/r", "@/conf" becomes "/tmp/r/conf".
  for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, root.string());
    at += root.string().size();
  }
  return text;
}

// One row of the desktop table holds the environment variables, the account home from the user
// database, optional user-dirs.dirs contents and the two expected results, where nullopt means the
// helper must report nothing.
struct DesktopCase {
  std::string name;
  std::map<std::string, std::string> variables;
  std::optional<std::string> account_home;
  std::optional<std::string> user_dirs;  // contents of user-dirs.dirs in the configuration folder
  std::optional<std::string> configuration;
  std::optional<std::string> documents;
};

TEST(Folders, TheDesktopNamesTheConfigurationAndDocumentsFolders) {
  // The rows show several rules. XDG_CONFIG_HOME wins over HOME, and an empty value counts as
  // unset. The user database stands in for a missing HOME. In user-dirs.dirs, $HOME is expanded, a
  // trailing slash is dropped, the last XDG_DOCUMENTS_DIR line wins, and a relative value falls
  // back to Documents. When no home is known at all, both results are nothing.
  const DesktopCase cases[] = {
      {"configuration home set", {{"XDG_CONFIG_HOME", "@/conf"}, {"HOME", "@/home"}}, "/account", std::nullopt,
       "@/conf", "@/home/Documents"},
      {"configuration home unset", {{"HOME", "@/home"}}, std::nullopt, std::nullopt, "@/home/.config",
       "@/home/Documents"},
      {"configuration home empty", {{"XDG_CONFIG_HOME", ""}, {"HOME", "@/home"}}, std::nullopt, std::nullopt,
       "@/home/.config", "@/home/Documents"},
      {"no HOME: the user database", {}, "@/account", std::nullopt, "@/account/.config", "@/account/Documents"},
      {"documents below home", {{"HOME", "@/home"}}, std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
       "@/home/.config", "@/home/Docs"},
      {"documents absolute, trailing slash", {{"HOME", "@/home"}}, std::nullopt,
       "XDG_DOCUMENTS_DIR=\"@/papers/\"\n", "@/home/.config", "@/papers"},
      {"blanks, comments, other folders, last wins", {{"XDG_CONFIG_HOME", "@/conf"}, {"HOME", "@/home"}},
       std::nullopt,
       "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/old\"\n"
       " \tXDG_DOCUMENTS_DIR = \"$HOME/Mes documents\"\n",
       "@/conf", "@/home/Mes documents"},
      {"relative value ignored", {{"HOME", "@/home"}}, std::nullopt, "XDG_DOCUMENTS_DIR=\"Docs\"\n",
       "@/home/.config", "@/home/Documents"},
      {"nothing known", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& desktop : cases) {
    SCOPED_TRACE(desktop.name);
    TemporaryFolder root;
    std::map<std::string, std::string> variables;
    // Only values get the "@" expansion; variable names are kept as written.
    for (const auto& [name, value] : desktop.variables) variables[name] = placed(value, root.path());
    // The first callback answers variable lookups from the case's map and the second reports the
    // account home; both capture locals by reference, so they must not outlive this iteration.
    const Environment environment{
        [&](const std::string& name) -> std::optional<std::string> {
          const auto found = variables.find(name);
          if (found == variables.end()) return std::nullopt;
          return found->second;
        },
        [&]() -> std::optional<std::string> {
          if (!desktop.account_home) return std::nullopt;
          return placed(*desktop.account_home, root.path());
        },
    };
    // The configuration folder is resolved first because user-dirs.dirs has to be written inside
    // it before the documents folder is asked for.
    const auto configuration = qv::commands::user_configuration_folder(environment);
    // Every row that supplies user_dirs also resolves a configuration folder, so the dereference
    // has a value.
    if (desktop.user_dirs) put_file(*configuration / "user-dirs.dirs", placed(*desktop.user_dirs, root.path()));

    // Expected strings get the same expansion; a missing expectation stays nullopt, so it compares
    // equal only to an empty result.
    const auto placed_or_none = [&](const std::optional<std::string>& expected) -> std::optional<fs::path> {
      if (!expected) return std::nullopt;
      return fs::path(placed(*expected, root.path()));
    };
    EXPECT_EQ(configuration, placed_or_none(desktop.configuration));
    EXPECT_EQ(qv::commands::user_documents_folder(environment), placed_or_none(desktop.documents));
  }
}

// A data_dir row holds what the application-data and executable lookups report, plus the expected
// folder written with "@".
struct DataFolderCase {
  std::string name;
  std::optional<std::string> application_data;
  std::optional<std::string> executable;
  std::string expected;
};

TEST(Folders, DataFolderFallsBackToTheExecutablesFolderThenTheWorkingFolder) {
  const DataFolderCase cases[] = {
      {"application data known", "@/roaming", "@/bin/qiro-vantor", "@/roaming/Qiro Vantor"},
      {"application data known, no executable", "@/roaming", std::nullopt, "@/roaming/Qiro Vantor"},
      {"beside the executable", std::nullopt, "@/bin/qiro-vantor", "@/bin"},
      {"executable without a folder", std::nullopt, "qiro-vantor", "."},
      {"nothing known", std::nullopt, std::nullopt, "."},
  };
  for (const auto& folder : cases) {
    SCOPED_TRACE(folder.name);
    TemporaryFolder root;
    // Turns an optional string into a FolderLookup callback; the value and root path are copied
    // into the closure, so the callback keeps working after this lambda returns.
    const auto as_lookup = [&](const std::optional<std::string>& value) {
      return [value, base = root.path()]() -> std::optional<fs::path> {
        if (!value) return std::nullopt;
        return fs::path(placed(*value, base));
      };
    };
    // Per the rows, the application data's own subfolder wins, otherwise the executable's parent
    // folder, otherwise "." when the executable is unknown or has no folder part.
    const FolderLookup folders{as_lookup(folder.application_data), {}, as_lookup(folder.executable)};
    const fs::path expected = placed(folder.expected, root.path());
    EXPECT_EQ(qv::commands::data_dir(folders), expected);
    // It exists after the first call, even if nothing is ever saved.
    EXPECT_TRUE(fs::is_directory(expected));

    // Each file helper must give the data folder joined with its fixed file name, so stock_path
    // yields <data>/stock.json.
    const std::pair<fs::path (*)(const FolderLookup&), std::string_view> files[] = {
        {qv::commands::stock_path, "stock.json"},
        {qv::commands::archive_path, "races_archive.json"},
        {qv::commands::live_backup_path, "live_backup.json"},
        {qv::commands::replay_backup_path, "replay_backup.json"},
    };
    for (const auto& [path_routine, file_name] : files) EXPECT_EQ(path_routine(folders), expected / file_name);
  }
}

TEST(Folders, SessionsFolderIsNamedButNotCreated) {
  TemporaryFolder root;
  // The documents lookup names a folder that is never created, so the check below shows
  // sessions_dir only builds the path.
  const FolderLookup folders{{}, [&]() -> std::optional<fs::path> { return root / "Documents"; }, {}};
  const auto sessions = qv::commands::sessions_dir(folders);
  ASSERT_TRUE(sessions.has_value());
  EXPECT_EQ(*sessions, root / "Documents" / "Qiro Vantor" / "sessions");
  EXPECT_FALSE(fs::exists(root / "Documents"));

  // When the documents lookup has no answer, sessions_dir returns a failure carrying "unknown
  // path" instead of a path.
  const FolderLookup without_documents{{}, [] { return std::optional<fs::path>(); }, {}};
  EXPECT_EQ(qv::commands::sessions_dir(without_documents), qv::failure("unknown path"));
}

TEST(Folders, SuffixIsAppendedToTheWholeName) {
  // The suffix goes after the existing extension, not in place of it: "a.json" with ".tmp" gives
  // "a.json.tmp", not "a.tmp".
  EXPECT_EQ(qv::commands::path_with_suffix("a.json", ".tmp"), fs::path("a.json.tmp"));
  EXPECT_EQ(qv::commands::path_with_suffix("/data/Qiro Vantor/stock.json", ".migrated"),
            fs::path("/data/Qiro Vantor/stock.json.migrated"));
}

}  // namespace
