#include "commands/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qv::commands {

std::string io_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool IoError::missing() const { return code == ENOENT || code == ENOTDIR; }

std::expected<std::string, IoError> read_file(const std::filesystem::path& file) {
  const auto failed = [] {
    const int code = errno;
    return std::unexpected(IoError{code, io_error_text(code)});
  };
  int descriptor = -1;
  do {
    // Opening a FIFO for reading would wait for a writer, with the main thread.
    descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return failed();

  struct stat status {};
  const bool examined = ::fstat(descriptor, &status) == 0;
  if (!examined || !S_ISREG(status.st_mode)) {
    if (examined) errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    auto error = failed();
    ::close(descriptor);
    return error;
  }
  // The size is only a hint (the file may grow or shrink meanwhile): read until the end.
  std::size_t expected_size = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
  std::string bytes(expected_size + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t count = ::read(descriptor, bytes.data() + used, bytes.size() - used);
    if (count < 0) {
      if (errno == EINTR) continue;
      auto error = failed();
      ::close(descriptor);
      return error;
    }
    if (count == 0) break;
    used += static_cast<std::size_t>(count);
  }
  bytes.resize(used);
  ::close(descriptor);
  return bytes;
}

}  // namespace qv::commands
