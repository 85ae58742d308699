/*
 * Checks whether a restart could run the program's executable, and ends the process either by
 * exiting with a status or by replacing itself with that executable.
 */
#include "framework/process_end.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/executable_path.hpp"

namespace qv::framework {
namespace {

std::string system_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace

Result<void> check_restart() {
  const auto path = executable_path();
  if (!path) return failure("Redémarrage impossible : le chemin du programme est inconnu.");
  if (::access(path->c_str(), X_OK) != 0) {
    return failure("Redémarrage impossible : " + path->string() + " : " + system_text(errno));
  }
  return {};
}

void end_process(int code, bool restart) {
  // _exit skips stdio's own flushing, so buffered output is written out here first or it would be
  // lost.
  std::fflush(stdout);
  std::fflush(stderr);
  if (restart) {
    std::string text = "le chemin du programme est inconnu";
    if (const auto path = executable_path()) {
      std::string program = path->native();
      // execv needs a null-terminated array, and the program path alone as its first entry means
      // the new process gets no further arguments.
      char* arguments[] = {program.data(), nullptr};
      ::execv(program.c_str(), arguments);
      // Reached only when execv failed, since it returns only on failure; errno still holds the
      // reason.
      text = program + " : " + system_text(errno);
    }
    std::fprintf(stderr, "[processus] redémarrage impossible : %s\n", text.c_str());
    std::fflush(stderr);
    code = kRestartFailedStatus;
  }
  ::_exit(code);
}

}  // namespace qv::framework
