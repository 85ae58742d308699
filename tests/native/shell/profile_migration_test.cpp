/*
 * Tests migrate_webview_profile, which copies the "Local Storage" and "IndexedDB" items from the
 * former WebView2 profile into the current one under a given local folder. The fixture builds both
 * profile paths and the pending marker inside a TemporaryFolder, and drains the startup warnings
 * before each test. The tests check the printed line, the carried files, that the marker and the
 * ".migrating" folders are gone after success, and that links and special files are handled.
 * Others replace the copy or rename of a ProfileFileSystem to show that a failing step becomes a
 * warning and leaves the marker, so the next start resumes.
 */
#include "shell/profile_migration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "../commands/temporary_folder.hpp"
#include "shell_state/startup_warnings.hpp"

namespace {

namespace fs = std::filesystem;
using qv::shell::ProfileFileSystem;

// Every warning starts with this text, followed by the failing step and the system error.
const std::string warning_prefix = "Récupération des réglages de l'ancienne version incomplète : ";

class ProfileMigration : public ::testing::Test {
 protected:
  void SetUp() override { qv::shell::take_startup_warnings(); }

  fs::path former() const { return local_ / "com.marlune.paddora" / "EBWebView" / "Default"; }
  fs::path current() const { return local_ / "com.marlune.vantor" / "EBWebView" / "Default"; }
  // The marker lies in the current EBWebView folder, beside Default, not inside it.
  fs::path marker() const { return local_ / "com.marlune.vantor" / "EBWebView" / ".qiro-migration-pending"; }

  // Puts one file in each of the two carried items, so a missing item shows up as a missing file.
  void fill_former() {
    put_file(former() / "Local Storage" / "leveldb" / "000003.log", "settings");
    put_file(former() / "IndexedDB" / "qiro_0.indexeddb.leveldb" / "CURRENT", "MANIFEST-000001");
  }

  // Runs the carry-over; gives what it printed.
  std::string migrate(const ProfileFileSystem& files = qv::shell::system_profile_file_system()) {
    std::ostringstream printed;
    // The fixture's temporary folder is given as the local application-data folder.
    qv::shell::migrate_webview_profile(local_.path().string(), printed, files);
    return printed.str();
  }

  TemporaryFolder local_;
};

}  // namespace

TEST_F(ProfileMigration, AFreshStartCarriesBothItemsThenLaterStartsDoNothing) {
  fill_former();
  // The printed list holds each carried item in this order: Local Storage, then IndexedDB.
  EXPECT_EQ(migrate(), "[migration] données WebView2 paddora -> vantor : [\"Local Storage\", \"IndexedDB\"]\n");
  EXPECT_EQ(file_text(current() / "Local Storage" / "leveldb" / "000003.log"), "settings");
  EXPECT_EQ(file_text(current() / "IndexedDB" / "qiro_0.indexeddb.leveldb" / "CURRENT"), "MANIFEST-000001");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(current() / "Local Storage.migrating"));
  // The former profile stays as it was: it is read but never moved.
  EXPECT_EQ(file_text(former() / "Local Storage" / "leveldb" / "000003.log"), "settings") << "the former profile is only read";

  // Already done: nothing copied over what the current edition wrote since.
  put_file(current() / "Local Storage" / "leveldb" / "000003.log", "newer");
  // With the current profile present and no marker, the second run copies nothing, so "newer"
  // survives.
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(file_text(current() / "Local Storage" / "leveldb" / "000003.log"), "newer");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(qv::shell::take_startup_warnings().empty());
}

TEST_F(ProfileMigration, AnInterruptedCarryOverResumesWithTheMissingItemsOnly) {
  fill_former();
  // Marker present, Local Storage already carried, and a stale IndexedDB.migrating left from a
  // broken run.
  put_file(current() / "Local Storage" / "kept", "already carried");
  put_file(current() / "IndexedDB.migrating" / "half", "stale");
  put_file(marker(), "");
  // Only IndexedDB is copied again. The stale "half" file is dropped rather than merged, and Local
  // Storage keeps what it held instead of gaining a leveldb folder.
  EXPECT_EQ(migrate(), "[migration] données WebView2 paddora -> vantor : [\"IndexedDB\"]\n");
  EXPECT_FALSE(fs::exists(current() / "IndexedDB" / "half"));
  EXPECT_TRUE(fs::exists(current() / "IndexedDB" / "qiro_0.indexeddb.leveldb" / "CURRENT"));
  EXPECT_FALSE(fs::exists(current() / "Local Storage" / "leveldb"));
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(ProfileMigration, NoFormerProfileOnlyClearsALeftoverMarker) {
  // A marker with no former profile is removed and nothing is printed.
  put_file(marker(), "");
  EXPECT_EQ(migrate(), "");
  EXPECT_FALSE(fs::exists(marker()));
  // A file where the former "Local Storage" would be is skipped.
  put_file(former() / "Local Storage", "a file");
  put_file(former() / "IndexedDB" / "x", "y");
  // A plain file where the "Local Storage" folder should be is skipped without a warning;
  // IndexedDB is still carried.
  EXPECT_EQ(migrate(), "[migration] données WebView2 paddora -> vantor : [\"IndexedDB\"]\n");

  std::ostringstream printed;
  // Neither a missing local folder nor a path with a byte that is not UTF-8 prints anything.
  qv::shell::migrate_webview_profile(std::nullopt, printed);
  qv::shell::migrate_webview_profile(std::string("/tmp/\xFF"), printed);
  EXPECT_EQ(printed.str(), "");
}

TEST_F(ProfileMigration, LinksAreCarriedAsLinksAndSpecialFilesAreSkipped) {
  TemporaryFolder elsewhere;
  put_file(elsewhere / "big" / "data", "not ours");
  fill_former();
  // An absolute link to a folder outside the profile: only the link is carried, not the folder's
  // data.
  fs::create_directory_symlink(elsewhere / "big", former() / "Local Storage" / "linked-folder");
  fs::create_symlink("leveldb/000003.log", former() / "Local Storage" / "linked-file");
  // A named pipe, which the migration should skip rather than copy or fail on.
  ASSERT_EQ(::mkfifo((former() / "Local Storage" / "pipe").c_str(), 0600), 0);

  EXPECT_NE(migrate(), "");
  const fs::path carried = current() / "Local Storage";
  ASSERT_TRUE(fs::is_symlink(carried / "linked-folder"));
  EXPECT_EQ(fs::read_symlink(carried / "linked-folder"), elsewhere / "big");
  ASSERT_TRUE(fs::is_symlink(carried / "linked-file"));
  EXPECT_EQ(fs::read_symlink(carried / "linked-file"), "leveldb/000003.log");
  // symlink_status checks that no entry of any kind was made for the pipe.
  EXPECT_FALSE(fs::exists(fs::symlink_status(carried / "pipe")));
  EXPECT_TRUE(qv::shell::take_startup_warnings().empty());
}

TEST_F(ProfileMigration, EachFailureBecomesAWarningWithItsStepAndLeavesTheMarker) {
  fill_former();
  // The current profile cannot be created: a file stands where its folder goes.
  put_file(current(), "a file named Default");
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(qv::shell::take_startup_warnings(),
            std::vector<std::string>{warning_prefix + "création du profil : Not a directory (os error 20)"});
  fs::remove(current());

  // The marker cannot be written: a folder stands in its place.
  fs::create_directories(marker());
  migrate();
  EXPECT_EQ(qv::shell::take_startup_warnings(),
            std::vector<std::string>{warning_prefix + "marqueur de migration : Is a directory (os error 21)"});
  fs::remove(marker());

  ProfileFileSystem failing_copy = qv::shell::system_profile_file_system();
  // Every copy fails, so Local Storage, the first item, stops the run.
  failing_copy.copy_file = [](const fs::path&, const fs::path&) -> qv::Result<void> {
    return qv::failure("No space left on device (os error 28)");
  };
  migrate(failing_copy);
  EXPECT_EQ(qv::shell::take_startup_warnings(),
            std::vector<std::string>{warning_prefix + "copie Local Storage : No space left on device (os error 28)"});
  EXPECT_TRUE(fs::exists(marker()));
  // The half-made copy stays under its ".migrating" name and is never renamed into place.
  EXPECT_TRUE(fs::exists(current() / "Local Storage.migrating"));
  EXPECT_FALSE(fs::exists(current() / "Local Storage"));

  ProfileFileSystem failing_rename = qv::shell::system_profile_file_system();
  int renames = 0;
  // The first rename, Local Storage's, goes through; the second, IndexedDB's, fails.
  failing_rename.rename = [&renames](const fs::path& from, const fs::path& to) -> qv::Result<void> {
    if (++renames == 2) return qv::failure("Permission denied (os error 13)");
    std::error_code error;
    fs::rename(from, to, error);
    return {};
  };
  migrate(failing_rename);
  EXPECT_EQ(qv::shell::take_startup_warnings(),
            std::vector<std::string>{warning_prefix + "renommage IndexedDB : Permission denied (os error 13)"});
  // Local Storage is renamed into place before the failure, so the next start carries only
  // IndexedDB.
  EXPECT_TRUE(fs::exists(current() / "Local Storage" / "leveldb"));
  EXPECT_TRUE(fs::exists(marker()));

  // The next start finishes the job.
  EXPECT_EQ(migrate(), "[migration] données WebView2 paddora -> vantor : [\"IndexedDB\"]\n");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(current() / "IndexedDB.migrating"));
}
