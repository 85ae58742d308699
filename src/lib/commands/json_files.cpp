#include "commands/json_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "commands/json_rules.hpp"
#include "commands/utf8.hpp"

namespace qv::commands {
namespace {

std::unexpected<IoError> error_of(int code) { return std::unexpected(IoError{code, io_error_text(code)}); }

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& file) {
  // Opened without blocking, so that a FIFO nobody writes to cannot hold the thread;
  // only a regular file is read.
  int opened = -1;
  do {
    opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return error_of(errno);
  Descriptor descriptor(opened);
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) return error_of(errno);
  if (S_ISDIR(status.st_mode)) return error_of(EISDIR);
  if (!S_ISREG(status.st_mode)) return error_of(EINVAL);
  const int flags = ::fcntl(descriptor.get(), F_GETFL);
  if (flags >= 0) ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK);

  try {
    // The size is a hint: the file may change while it is read, so read to its end.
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

Result<nlohmann::json> read_json_file(const std::filesystem::path& file) {
  auto bytes = read_regular_file(file);
  if (!bytes) return failure(std::move(bytes.error().text));
  if (!is_valid_utf8(*bytes)) return failure(std::string(invalid_utf8_text));
  try {
    return parse_json(*bytes);
  } catch (const std::bad_alloc&) {
    return failure(io_error_text(ENOMEM));
  }
}

}  // namespace qv::commands
