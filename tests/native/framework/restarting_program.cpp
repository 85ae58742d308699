// A program that restarts itself the way the application does, for the restart's test.
// Run with QV_RESTART_TEST_FOLDER set, each start adds a line "<executable path>
// <inode>" to starts.txt there. The first start then does to its own file what
// QV_RESTART_TEST_MODE says ("replace": renames the folder's file "next" over it, as an
// update does; "remove": deletes it), writes what the system's link and the restart
// check say to check.txt, and ends with a restart.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/executable_path.hpp"
#include "framework/process_end.hpp"

namespace fs = std::filesystem;

int main() {
  const char* folder_text = std::getenv("QV_RESTART_TEST_FOLDER");
  const char* mode_text = std::getenv("QV_RESTART_TEST_MODE");
  if (!folder_text || !mode_text) return 2;
  const fs::path folder(folder_text);
  const std::string mode(mode_text);
  const auto path = qv::framework::executable_path();
  if (!path) return 3;

  struct stat running {};
  if (::stat("/proc/self/exe", &running) != 0) return 4;
  const bool first = !fs::exists(folder / "starts.txt");
  {
    std::ofstream starts(folder / "starts.txt", std::ios::app);
    starts << path->string() << ' ' << running.st_ino << '\n';
  }
  if (!first) return 0;

  std::error_code error;
  if (mode == "replace") fs::rename(folder / "next", *path, error);
  if (mode == "remove") fs::remove(*path, error);
  if (error) return 5;
  const auto link = qv::framework::read_executable_link("/proc/self/exe");
  const auto check = qv::framework::check_restart();
  {
    std::ofstream checked(folder / "check.txt");
    checked << (link ? link->string() : "?") << '\n' << (check ? "ok" : check.error()) << '\n';
  }
  qv::framework::end_process(0, true);
}
