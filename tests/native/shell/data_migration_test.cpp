/*
 * Tests the carry-over of the former edition's data files into the application-data folder. Each
 * case lays out an old and a new folder inside a temporary root, runs migrate_data_files through a
 * Migration object whose FolderLookup points at them, then compares the lines written to standard
 * error, the startup warnings and both folder listings. It then runs the migration a second time,
 * to check that a finished carry-over does nothing while a failed copy warns again. FailingWriter
 * wraps the real file system for the cases where a write, or a rename to a ".migrated" name, has
 * to fail.
 */
#include "shell/data_migration.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <vector>

#include "../commands/temporary_folder.hpp"
#include "commands/file_io.hpp"
#include "shell_state/startup_warnings.hpp"

namespace {

namespace fs = std::filesystem;
using Listing = std::map<std::string, std::string>;  // file name -> contents
using Names = std::vector<std::string>;

// Listing value that means "a directory", not file contents. lay_out creates a folder for it and
// listing reports each directory with it, so a case can put a folder where a data file is
// expected.
const std::string folder_marker = "<a folder>";

// Creates the folder and its parents first, so the new data folder can be laid out even when the
// case gives it no files.
void lay_out(const fs::path& folder, const Listing& files) {
  fs::create_directories(folder);
  for (const auto& [name, contents] : files) {
    if (contents == folder_marker) {
      fs::create_directory(folder / name);
    } else {
      put_file(folder / name, contents);
    }
  }
}

Listing listing(const fs::path& folder) {
  Listing files;
  // A missing folder lists as empty, so an expected empty Listing matches both a missing and an
  // empty folder.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Reads one level only: sub-folders are reported by the marker, not by their contents. value()
    // throws if a file cannot be read, which fails the test.
    files[entry.path().filename().string()] = entry.is_directory() ? folder_marker : file_text(entry.path()).value();
  }
  return files;
}

// The former edition's executable lies in "old"; the data folder is "config/Qiro Vantor",
// or "old" itself when there is no application-data folder.
class Migration {
 public:
  // The member initialisers rely on declaration order: root_ is declared before old_folder_, and
  // old_folder_ before new_folder_, which copies it when the data lies beside the executable.
  explicit Migration(bool data_beside_executable = false)
      : old_folder_(root_ / "old"),
        new_folder_(data_beside_executable ? old_folder_ : root_ / "config" / "Qiro Vantor") {
    // The executable lies inside the old folder, and the migration looks for the former files in
    // that folder.
    folders_.executable = [this]() -> std::optional<fs::path> { return old_folder_ / "qiro-vantor"; };
    // With the data beside the executable, application_data stays unset, and new_folder_ equals
    // old_folder_.
    if (!data_beside_executable) {
      folders_.application_data = [this]() -> std::optional<fs::path> { return root_ / "config"; };
    }
    // Drains warnings left by an earlier case or test, so that run() returns only the warnings of
    // this migration.
    qv::shell::take_startup_warnings();
  }

  const fs::path& old_folder() const { return old_folder_; }
  const fs::path& new_folder() const { return new_folder_; }

  struct Outcome {
    std::string diagnostics;
    Names warnings;
  };
  // The writer defaults to the real file system; the FailingWriter tests pass their own.
  Outcome run(qv::commands::FileWriter& writer = qv::commands::system_file_writer()) const {
    std::ostringstream diagnostics;
    qv::shell::migrate_data_files(folders_, diagnostics, writer);
    return {diagnostics.str(), qv::shell::take_startup_warnings()};
  }

  // Builds the expected standard-error text, one line per name in the given order. For
  // {"stock.json"} it gives "[migration] <root>/old/stock.json -> <root>/config/Qiro
  // Vantor/stock.json (ancien renommé .migrated)\n"; for no names it gives "".
  std::string lines_for(const Names& names) const {
    std::string lines;
    for (const auto& name : names) {
      lines += "[migration] " + (old_folder_ / name).string() + " -> " + (new_folder_ / name).string() +
               " (ancien renommé .migrated)\n";
    }
    return lines;
  }

 private:
  // Each Migration gets its own temporary root, so the cases never see each other's files.
  TemporaryFolder root_;
  fs::path old_folder_;
  fs::path new_folder_;
  qv::commands::FolderLookup folders_;
};

struct MigrationCase {
  std::string name;
  Listing old_files;
  Listing new_files;
  Listing expected_old;
  Listing expected_new;
  Names carried_over;  // in the order of the lines on standard error
  Names warnings;      // given again at the next start, which tries again
  // Only the last case sets this; it makes the old and new folders the same.
  bool data_beside_executable = false;
};

TEST(DataMigration, CarriesEachFormerFileOverOnceNeverOverwritingAndInOrder) {
  const std::string is_a_directory =
      "migration de live_backup.json impossible : Is a directory (os error 21)";
  // Fields in order: name, old files, new files, expected old, expected new, carried-over names,
  // warnings. In the second case the lines come out as stock, live, races, replay whatever the
  // layout, so the order is the migration's own. In the fourth, a folder named live_backup.json
  // cannot be copied, stays in place and warns on both runs.
  const MigrationCase cases[] = {
      {"stock and replay into an empty data folder",
       {{"stock.json", "S"}, {"replay_backup.json", "R"}, {"qiro-vantor", "program"}},
       {},
       {{"stock.json.migrated", "S"}, {"replay_backup.json.migrated", "R"}, {"qiro-vantor", "program"}},
       {{"stock.json", "S"}, {"replay_backup.json", "R"}},
       {"stock.json", "replay_backup.json"},
       {}},
      {"all four, in their own order",
       {{"replay_backup.json", "R"}, {"races_archive.json", "A"}, {"live_backup.json", "L"}, {"stock.json", "S"}},
       {},
       {{"replay_backup.json.migrated", "R"}, {"races_archive.json.migrated", "A"}, {"live_backup.json.migrated", "L"},
        {"stock.json.migrated", "S"}},
       {{"replay_backup.json", "R"}, {"races_archive.json", "A"}, {"live_backup.json", "L"}, {"stock.json", "S"}},
       {"stock.json", "live_backup.json", "races_archive.json", "replay_backup.json"},
       {}},
      {"a file already in the data folder is never overwritten",
       {{"stock.json", "old S"}, {"races_archive.json", "A"}},
       {{"stock.json", "new S"}},
       {{"stock.json", "old S"}, {"races_archive.json.migrated", "A"}},
       {{"stock.json", "new S"}, {"races_archive.json", "A"}},
       {"races_archive.json"},
       {}},
      {"a failed copy is a warning and the others go on",
       {{"live_backup.json", folder_marker}, {"races_archive.json", "A"}, {"replay_backup.json", "R"}},
       {},
       {{"live_backup.json", folder_marker}, {"races_archive.json.migrated", "A"}, {"replay_backup.json.migrated", "R"}},
       {{"races_archive.json", "A"}, {"replay_backup.json", "R"}},
       {"races_archive.json", "replay_backup.json"},
       {is_a_directory}},
      {"an earlier .migrated file is replaced",
       {{"stock.json", "S2"}, {"stock.json.migrated", "S1"}},
       {},
       {{"stock.json.migrated", "S2"}},
       {{"stock.json", "S2"}},
       {"stock.json"},
       {}},
      {"files of other names stay where they are",
       {{"stock.json.bak", "B"}, {"notes.json", "N"}},
       {},
       {{"stock.json.bak", "B"}, {"notes.json", "N"}},
       {},
       {},
       {}},
      {"executable in the data folder: nothing to carry over",
       {{"stock.json", "S"}},
       {},
       {{"stock.json", "S"}},
       {{"stock.json", "S"}},
       {},
       {},
       true},
  };
  for (const auto& migration_case : cases) {
    SCOPED_TRACE(migration_case.name);
    // A fresh Migration per case, declared inside the loop, so each case starts from empty
    // folders.
    const Migration migration(migration_case.data_beside_executable);
    lay_out(migration.old_folder(), migration_case.old_files);
    lay_out(migration.new_folder(), migration_case.new_files);

    // First start: checks what was printed and warned, and that each carried file now has a
    // ".migrated" twin in the old folder.
    const auto first = migration.run();
    EXPECT_EQ(first.diagnostics, migration.lines_for(migration_case.carried_over));
    EXPECT_EQ(first.warnings, migration_case.warnings);
    EXPECT_EQ(listing(migration.old_folder()), migration_case.expected_old);
    EXPECT_EQ(listing(migration.new_folder()), migration_case.expected_new);

    // The next start finds nothing left to do, but tries a failed copy again.
    const auto second = migration.run();
    // Carried files are no longer found under their old names, so the second start prints nothing.
    EXPECT_EQ(second.diagnostics, "");
    EXPECT_EQ(second.warnings, migration_case.warnings);
    EXPECT_EQ(listing(migration.old_folder()), migration_case.expected_old);
    EXPECT_EQ(listing(migration.new_folder()), migration_case.expected_new);
  }
}

// The file system, except that writing fails (a full disk), or that the rename of a
// former file to its ".migrated" name is refused.
class FailingWriter : public qv::commands::FileWriter {
 public:
  // write makes every write fail; rename_to_migrated fails only renames whose target ends in
  // ".migrated".
  enum class Failing { write, rename_to_migrated };
  explicit FailingWriter(Failing failing) : failing_(failing) {}

  qv::Result<std::size_t> write(int file, std::string_view bytes) override {
    // Fails before any byte is written, with the text for ENOSPC.
    if (failing_ == Failing::write) return qv::failure(qv::commands::io_error_text(ENOSPC));
    return FileWriter::write(file, bytes);
  }
  qv::Result<void> rename(const fs::path& from, const fs::path& to) override {
    // Other renames go through to the base writer unchanged.
    if (failing_ == Failing::rename_to_migrated && to.string().ends_with(".migrated")) {
      return qv::failure(qv::commands::io_error_text(EACCES));
    }
    return FileWriter::rename(from, to);
  }

 private:
  Failing failing_;
};

TEST(DataMigration, ACopyThatFailsMidwayLeavesNoTruncatedFileAndIsTriedAgain) {
  const Migration migration;
  lay_out(migration.old_folder(), {{"stock.json", R"({"parts":[1,2,3]})"}});
  FailingWriter full_disk(FailingWriter::Failing::write);

  // The copy fails part-way through, so the warning names the file and nothing is printed.
  const auto failed = migration.run(full_disk);
  EXPECT_EQ(failed.warnings, Names{"migration de stock.json impossible : No space left on device (os error 28)"});
  EXPECT_EQ(failed.diagnostics, "");
  // No partial stock.json is left in the data folder that could block the retry.
  EXPECT_FALSE(fs::exists(migration.new_folder() / "stock.json"));
  // The old file keeps its name, which is what lets the next start find it again.
  EXPECT_EQ(listing(migration.old_folder()), (Listing{{"stock.json", R"({"parts":[1,2,3]})"}}));

  // The retry uses the real writer, finds no file in the way and carries the file over.
  const auto retried = migration.run();
  EXPECT_EQ(retried.warnings, Names{});
  EXPECT_EQ(retried.diagnostics, migration.lines_for({"stock.json"}));
  EXPECT_EQ(listing(migration.new_folder()), (Listing{{"stock.json", R"({"parts":[1,2,3]})"}}));
}

TEST(DataMigration, ARefusedRenameToMigratedIsIgnoredAndTheNextStartSkipsTheFile) {
  const Migration migration;
  lay_out(migration.old_folder(), {{"live_backup.json", "L"}});
  FailingWriter refusing(FailingWriter::Failing::rename_to_migrated);

  // Only the rename of the old file fails: the copy still counts as carried over and gives no
  // warning.
  const auto first = migration.run(refusing);
  EXPECT_EQ(first.warnings, Names{});
  EXPECT_EQ(first.diagnostics, migration.lines_for({"live_backup.json"}));
  EXPECT_EQ(listing(migration.old_folder()), (Listing{{"live_backup.json", "L"}}));
  EXPECT_EQ(listing(migration.new_folder()), (Listing{{"live_backup.json", "L"}}));

  // The old file still has its name, but the data folder already holds live_backup.json, so it is
  // skipped and nothing is printed.
  const auto second = migration.run();
  EXPECT_EQ(second.diagnostics, "");
  EXPECT_EQ(listing(migration.old_folder()), (Listing{{"live_backup.json", "L"}}));
}

}  // namespace
