/*
 * Tests reveal_path, which opens a path's folder only when the path lies inside the sessions
 * folder under the documents folder, and open_with_desktop, which starts the desktop handler. The
 * RevealPath fixture points the documents lookup at a temporary folder and passes an opener that
 * records the folder it was given. Each case then compares that folder, or the refusal, with the
 * expected answer.
 */
#include "commands/reveal_path.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qv::commands::FolderLookup;

const std::string refused(qv::commands::path_refused_text);

class RevealPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The documents folder is found through this callback; a default FolderLookup, with none set,
    // is used to test its absence.
    folders_.documents = [this] { return std::optional<fs::path>(documents_.path()); };
  }
  fs::path sessions() const { return documents_ / "Qiro Vantor" / "sessions"; }

  // The folder the opener was asked to show, or the refusal.
  qv::Result<fs::path> reveal(const std::string& path) {
    fs::path opened;
    auto answer = qv::commands::reveal_path(path, folders_, [&opened](const fs::path& folder) -> qv::Result<void> {
      opened = folder;
      return {};
    });
    if (!answer) return qv::failure(answer.error());
    return opened;
  }

  TemporaryFolder documents_;
  TemporaryFolder elsewhere_;
  FolderLookup folders_;
};

}  // namespace

TEST_F(RevealPath, OpensTheCheckedFolderOfAPathInsideTheSessionsFolder) {
  // Before the sessions folder exists, nothing is inside it.
  EXPECT_EQ(reveal(sessions().string()), qv::failure(refused));

  put_file(sessions() / "course.json", "{}");
  put_file(sessions() / "archive" / "old.json", "{}");
  put_file(documents_ / "Qiro Vantor" / "sessions2" / "other.json", "{}");
  put_file(elsewhere_ / "secret.json", "{}");
  fs::create_directory_symlink(elsewhere_.path(), sessions() / "link-out");
  fs::create_symlink(elsewhere_ / "secret.json", sessions() / "file-out.json");
  fs::create_directory_symlink(sessions() / "archive", sessions() / "link-in");

  // Expected folders are in canonical form, so the opener is expected to receive resolved paths.
  const fs::path canonical = fs::canonical(sessions());
  struct Case {
    std::string path;
    qv::Result<fs::path> opened;
  };
  // Paths are judged after ".." and symlinks are resolved. link-in stays inside and opens archive;
  // link-out and file-out.json lead outside and are refused. sessions2 shares a prefix with
  // sessions but is a sibling. A file not yet present, the empty string and a bare relative name
  // are refused.
  const Case cases[] = {
      {sessions().string(), canonical},
      {sessions().string() + "/", canonical},
      {(sessions() / "course.json").string(), canonical},
      {(sessions() / "archive" / "old.json").string(), canonical / "archive"},
      {(sessions() / "archive" / ".." / "course.json").string(), canonical},
      {(sessions() / "link-in" / "old.json").string(), canonical / "archive"},
      {(sessions() / "not-yet.json").string(), qv::failure(refused)},
      {(sessions() / ".." / ".." / "Qiro Vantor").string(), qv::failure(refused)},
      {(sessions() / ".." / "sessions2" / "other.json").string(), qv::failure(refused)},
      {(documents_ / "Qiro Vantor" / "sessions2").string(), qv::failure(refused)},
      {(sessions() / "link-out" / "secret.json").string(), qv::failure(refused)},
      {(sessions() / "file-out.json").string(), qv::failure(refused)},
      {elsewhere_.path().string(), qv::failure(refused)},
      {"", qv::failure(refused)},
      {"course.json", qv::failure(refused)},
  };
  for (const Case& c : cases) EXPECT_EQ(reveal(c.path), c.opened) << c.path;
}

TEST_F(RevealPath, PassesOnTheFoldersAndTheOpenersErrors) {
  FolderLookup no_documents;
  // With no documents folder the answer is "unknown path", whatever path is given.
  EXPECT_EQ(qv::commands::reveal_path("/tmp", no_documents, [](const fs::path&) -> qv::Result<void> { return {}; }),
            qv::failure("unknown path"));
  fs::create_directories(sessions());
  // The opener's own error comes back unchanged.
  EXPECT_EQ(qv::commands::reveal_path(sessions().string(), folders_,
                                      [](const fs::path&) -> qv::Result<void> { return qv::failure("program not found"); }),
            qv::failure("program not found"));
}

TEST(OpenWithDesktop, StartsTheHandlerByAbsolutePathWithOnlyTheStandardDescriptors) {
  TemporaryFolder bin;
  TemporaryFolder target;
  const fs::path record = bin / "record.txt";
  // The handler records its argument and the descriptors it was given.
  put_file(bin / "xdg-open", "#!/bin/sh\nls -l /proc/$$/fd > '" + record.string() + ".fds'\nprintf '%s' \"$1\" > '" +
                                 record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
  // owner_all makes the script executable, so it can be found and run as the handler.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // A relative entry (the working folder) is never searched.
  ::setenv("PATH", ("relative:" + bin.path().string() + ":" + saved_path).c_str(), 1);
  const fs::path folder = target / "Qiro Vantor";
  fs::create_directories(folder);

  // A descriptor of ours that a careless start would hand on: it is not close-on-exec.
  put_file(bin / "ours.txt", "x");
  // Opened without O_CLOEXEC, so only open_with_desktop's own handling of descriptors can keep it
  // from the handler.
  const int ours = ::open((bin / "ours.txt").c_str(), O_RDONLY);
  ASSERT_GE(ours, 0);

  auto started = qv::commands::open_with_desktop(folder);
  ::close(ours);
  ASSERT_TRUE(started.has_value()) << started.error();
  // The handler may still be running when open_with_desktop returns, so the test polls for up to 2
  // s (200 × 10 ms). Because the script renames the file into place, record appears only once it
  // is fully written.
  for (int wait = 0; wait < 200 && !fs::exists(record); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(file_text(record), folder.string());
  const auto descriptors = file_text(record.string() + ".fds");
  ASSERT_TRUE(descriptors.has_value());
  // ls -l of /proc/<pid>/fd shows each descriptor's target, so ours.txt appearing there would mean
  // it was inherited.
  EXPECT_EQ(descriptors->find("ours.txt"), std::string::npos) << *descriptors;

  ::setenv("PATH", (target.path().string() + ":relative").c_str(), 1);
  // No xdg-open is in the folder and the relative entry is never tried, so no handler is found.
  EXPECT_EQ(qv::commands::open_with_desktop(folder), qv::failure("program not found"));
  ::setenv("PATH", saved_path.c_str(), 1);
}
