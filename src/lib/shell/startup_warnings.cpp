/*
 * Keeps start-up warnings in a mutex-guarded list: record appends from any thread, and take hands
 * out the whole list and leaves it empty.
 */
#include "shell/startup_warnings.hpp"

#include <mutex>
#include <utility>

namespace qv::shell {
namespace {
std::mutex warnings_mutex;
std::vector<std::string> warnings;
}  // namespace

void record_startup_warning(std::string text) {
  std::lock_guard lock(warnings_mutex);
  warnings.push_back(std::move(text));
}

std::vector<std::string> take_startup_warnings() {
  std::lock_guard lock(warnings_mutex);
  return std::exchange(warnings, {});
}

}  // namespace qv::shell
