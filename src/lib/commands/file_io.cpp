#include "commands/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace qv::commands {
namespace {

// Closes the descriptor on every way out of the read.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(descriptor_); }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

std::string io_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool IoError::missing() const { return code == ENOENT || code == ENOTDIR; }

std::expected<std::string, IoError> read_file(const std::filesystem::path& file) {
  const auto error_of = [](int code) { return std::unexpected(IoError{code, io_error_text(code)}); };
  int opened = -1;
  do {
    // Opening a FIFO for reading would wait for a writer, with the main thread.
    opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return error_of(errno);
  const Descriptor descriptor(opened);

  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) return error_of(errno);
  if (S_ISDIR(status.st_mode)) return error_of(EISDIR);
  if (!S_ISREG(status.st_mode)) return error_of(EINVAL);
  try {
    // The size is only a hint (the file may grow or shrink meanwhile): read until the end.
    std::string bytes(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
      if (used == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t count = ::read(descriptor.get(), bytes.data() + used, bytes.size() - used);
      if (count < 0) {
        if (errno == EINTR) continue;
        return error_of(errno);
      }
      if (count == 0) break;
      used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
    return bytes;
  } catch (const std::bad_alloc&) {
    return error_of(ENOMEM);
  } catch (const std::length_error&) {
    return error_of(ENOMEM);
  }
}

}  // namespace qv::commands
