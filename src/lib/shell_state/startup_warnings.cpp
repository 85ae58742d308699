#include "shell_state/startup_warnings.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace qv::shell {
namespace {
std::mutex warnings_mutex;  // guards warnings
std::vector<std::string> warnings;
}  // namespace

void record_startup_warning(std::string text) {
  // Written before the lock is taken, so the line appears even while another thread
  // holds the list; a missing standard error only loses the line.
  std::string line = "[démarrage] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::lock_guard lock(warnings_mutex);
  warnings.push_back(std::move(text));
}

std::vector<std::string> take_startup_warnings() {
  std::lock_guard lock(warnings_mutex);
  return std::exchange(warnings, {});
}

}  // namespace qv::shell
