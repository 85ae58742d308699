// The restart starts the executable recorded at start again, also after an update renamed
// a new file over it, and says so on standard error, with a failure status, when the
// file is gone.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../commands/temporary_folder.hpp"

namespace fs = std::filesystem;

extern char** environ;

namespace {

struct Outcome {
  int status = -1;  // the exit status, -1 for a signal
  std::string standard_error;
};

// Runs the copy at `program` with the test's folder and mode, and waits for the whole chain.
Outcome run_copy(const fs::path& program, const fs::path& folder, const std::string& mode) {
  ::setenv("QV_RESTART_TEST_FOLDER", folder.c_str(), 1);
  ::setenv("QV_RESTART_TEST_MODE", mode.c_str(), 1);
  const fs::path errors = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string text = program.string();
  char* arguments[] = {text.data(), nullptr};
  pid_t child = 0;
  Outcome run;
  if (::posix_spawn(&child, text.c_str(), &actions, nullptr, arguments, environ) == 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::unsetenv("QV_RESTART_TEST_FOLDER");
  ::unsetenv("QV_RESTART_TEST_MODE");
  run.standard_error = file_text(errors).value_or("");
  return run;
}

std::string inode_of(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return "?";
  return std::to_string(status.st_ino);
}

}  // namespace

TEST(Restart, StartsTheReplacedExecutableAgainUnderItsPath) {
  TemporaryFolder folder;
  const fs::path program = folder / "qiro-vantor";
  fs::copy_file(QV_TEST_RESTARTING_PROGRAM, program);
  fs::copy_file(QV_TEST_RESTARTING_PROGRAM, folder / "next");
  const std::string old_inode = inode_of(program);
  const std::string new_inode = inode_of(folder / "next");

  const Outcome run = run_copy(program, folder.path(), "replace");
  EXPECT_EQ(run.status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  // Once replaced, the running file's link no longer names it plainly; the restart still
  // finds the path, and what started is the new file.
  EXPECT_EQ(file_text(folder / "check.txt"), program.string() + "\nok\n");
  EXPECT_EQ(file_text(folder / "starts.txt"),
            program.string() + " " + old_inode + "\n" + program.string() + " " + new_inode + "\n");
}

TEST(Restart, AGoneExecutableIsRefusedBeforeAndReportedWithAFailureStatus) {
  TemporaryFolder folder;
  const fs::path program = folder / "qiro-vantor";
  fs::copy_file(QV_TEST_RESTARTING_PROGRAM, program);
  const std::string inode = inode_of(program);

  const Outcome run = run_copy(program, folder.path(), "remove");
  const std::string reason = program.string() + " : No such file or directory (os error 2)";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standard_error, "[processus] redémarrage impossible : " + reason + "\n");
  EXPECT_EQ(file_text(folder / "check.txt"), program.string() + "\nRedémarrage impossible : " + reason + "\n");
  EXPECT_EQ(file_text(folder / "starts.txt"), program.string() + " " + inode + "\n");
}
