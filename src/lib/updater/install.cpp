/*
 * Installs an update in these steps: it writes the package bytes to a hidden archive beside the
 * program folder, unpacks the archive with tar into a hidden staging folder and checks that the
 * executable is there. It then renames the old folder aside and moves the staging folder into its
 * place. A failure before the swap removes the staging folder and the archive.
 * running_install_place supplies the folder and the executable name, and install_package runs
 * check_writable first.
 */
#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "commands/child_process.hpp"
#include "framework/executable_path.hpp"

namespace qv::updater {
namespace fs = std::filesystem;

namespace {

std::string system_text(int code) { return std::strerror(code); }

// Example: the program folder /opt/qv/app with suffix ".update" gives /opt/qv/.app.update, in the
// same parent as the folder, so the later renames stay within one folder.
fs::path sibling(const InstallPlace& place, std::string_view suffix) {
  return place.program_folder.parent_path() / ("." + place.program_folder.filename().string() + std::string(suffix));
}

// Errors are ignored, and that includes a path that does not exist.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

Result<InstallPlace> running_install_place() {
  const auto executable = framework::executable_path();
  if (!executable) return failure("Mise à jour impossible : le chemin du programme est inconnu.");
  return InstallPlace{executable->parent_path(), executable->filename().string()};
}

Result<void> check_writable(const InstallPlace& place) {
  // access checks the real user's write and search rights on the folder and on its parent; the
  // error names the first folder that lacks them.
  for (const fs::path& folder : {place.program_folder, place.program_folder.parent_path()}) {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      return failure("Mise à jour impossible : le dossier « " + folder.string() +
                     " » n'est pas modifiable (programme installé par le système ou un gestionnaire de paquets).");
    }
  }
  return {};
}

Result<void> install_package(std::span<const unsigned char> package, const InstallPlace& place) {
  if (auto writable = check_writable(place); !writable) return writable;
  const auto refuse = [](std::string why) { return failure("Installation de la mise à jour impossible : " + why); };
  const fs::path staging = sibling(place, ".update");
  const fs::path archive = sibling(place, ".update.tar.gz");
  const fs::path previous = sibling(place, ".previous");
  // Leftovers of an earlier attempt are removed first, because create_directory and O_EXCL below
  // would fail on them.
  remove_quietly(staging);
  remove_quietly(archive);
  std::error_code error;
  if (!fs::create_directory(staging, error)) return refuse("dossier " + staging.string() + " : " + error.message());
  {
    // Exclusive: nothing may stand in the archive's place (a link would lead elsewhere).
    const int descriptor = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return refuse(archive.string() + " : " + system_text(errno));
    std::size_t written = 0;
    // write may take only part of the bytes; the loop resumes after them, retries on EINTR, and
    // treats a write of zero bytes as an error.
    while (written < package.size()) {
      const ssize_t count = ::write(descriptor, package.data() + written, package.size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        const int code = errno;
        ::close(descriptor);
        remove_quietly(archive);
        remove_quietly(staging);
        return refuse(archive.string() + " : " + system_text(code));
      }
      written += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
  }
  commands::ChildRequest request;
  request.program = place.tar;
  // Members are kept inside the staging folder (tar refuses absolute names and "..").
  request.arguments = {"-x", "-z", "--no-same-owner", "-f", archive.string(), "-C", staging.string()};
  request.discard_standard_output = true;
  request.time_limit = std::chrono::minutes(2);
  const auto unpacked = commands::run_child(request);
  remove_quietly(archive);
  // Success needs the child to end by exiting with status 0; if the child could not be launched,
  // the message is run_child's own error.
  if (!unpacked || unpacked->kind != commands::ChildEnd::Kind::exited || unpacked->status != 0) {
    remove_quietly(staging);
    return refuse(unpacked ? "le paquet ne se décompresse pas" : unpacked.error());
  }
  const fs::path new_program = staging / place.executable_name;
  struct stat status {};
  // lstat does not follow links, so a link named like the executable is refused; the file must be
  // regular and executable.
  if (::lstat(new_program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || ::access(new_program.c_str(), X_OK) != 0) {
    remove_quietly(staging);
    return refuse("le paquet ne contient pas le programme « " + place.executable_name + " »");
  }

  // An older .previous folder is cleared first, because rename onto a non-empty folder fails.
  remove_quietly(previous);
  if (::rename(place.program_folder.c_str(), previous.c_str()) != 0) {
    const int code = errno;
    remove_quietly(staging);
    return refuse(place.program_folder.string() + " : " + system_text(code));
  }
  // If the new folder cannot take the name, the old folder is renamed back before the error is
  // returned.
  if (::rename(staging.c_str(), place.program_folder.c_str()) != 0) {
    const int code = errno;
    ::rename(previous.c_str(), place.program_folder.c_str());
    remove_quietly(staging);
    return refuse(place.program_folder.string() + " : " + system_text(code));
  }
  // The running program keeps its files open; their names may go.
  remove_quietly(previous);
  return {};
}

}  // namespace qv::updater
