#include "commands/atomic_write.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <system_error>

#include "commands/file_io.hpp"
#include "commands/folders.hpp"
#include "commands/json_rules.hpp"

namespace qv::commands {
namespace {

std::unexpected<std::string> last_error() { return failure(io_error_text(errno)); }

// One gate per target path; a write holds its target's gate from start to end.
struct PathGate {
  std::mutex turn;
  std::size_t users = 0;  // writes holding or waiting for `turn`
};

std::mutex gates_mutex;  // guards `gates` only, never held while waiting for a turn
std::map<std::filesystem::path, std::unique_ptr<PathGate>> gates;

std::filesystem::path gate_key(const std::filesystem::path& target) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(target, error);
  return (error ? target : absolute).lexically_normal();
}

// Two writes of one target would each put their file in place, and the second one would
// take the first one's new file for the previous one.
class WriteTurn {
 public:
  explicit WriteTurn(const std::filesystem::path& target) : key_(gate_key(target)) {
    {
      std::lock_guard lock(gates_mutex);
      auto& gate = gates[key_];
      if (!gate) gate = std::make_unique<PathGate>();
      gate_ = gate.get();
      ++gate_->users;
    }
    gate_->turn.lock();
  }
  ~WriteTurn() {
    gate_->turn.unlock();
    std::lock_guard lock(gates_mutex);
    if (--gate_->users == 0) gates.erase(key_);
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

  const std::filesystem::path& key() const { return key_; }

 private:
  std::filesystem::path key_;
  PathGate* gate_ = nullptr;
};

// A file as the system tells it apart: a write in place changes its times, a
// replacement its inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& status) {
  const auto nanoseconds = [](const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return {status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// What this process last put in place at each target under the JSON rule, and whether
// those bytes were one JSON document: while the file is still that one, the next write
// need not read and check it again.
struct KnownFile {
  FileIdentity identity;
  bool document = false;
};
std::mutex known_mutex;  // guards `known` only
std::map<std::filesystem::path, KnownFile> known;

std::optional<bool> known_document(const std::filesystem::path& key, const FileIdentity& identity) {
  std::lock_guard lock(known_mutex);
  const auto found = known.find(key);
  if (found == known.end() || found->second.identity != identity) return std::nullopt;
  return found->second.document;
}

// The rename changes the file's change time, so its identity is read at the target
// afterwards, and taken only while the target is still the file that was written.
void remember(const std::filesystem::path& key, const std::filesystem::path& target, const struct stat& written,
              bool document) {
  struct stat status {};
  std::lock_guard lock(known_mutex);
  if (::lstat(target.c_str(), &status) == 0 && status.st_dev == written.st_dev && status.st_ino == written.st_ino) {
    known[key] = {identity_of(status), document};
  } else {
    known.erase(key);
  }
}

// What stands at the target before it is replaced, and so what the write keeps of it.
enum class Keep { nothing, backup, damaged };

struct Previous {
  Keep keep = Keep::nothing;
  bool regular = false;  // a plain file, which may be given a second name
};

// What the previous file is, when that is known without reading it: nothing there, any
// file under the rule that keeps whatever was there, or the file this process wrote.
std::optional<Previous> known_previous(const std::filesystem::path& target, const std::filesystem::path& key,
                                       BackupRule backup) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) return Previous{};
  const bool regular = S_ISREG(status.st_mode);
  if (backup == BackupRule::previous_contents) return Previous{Keep::backup, regular};
  if (regular) {
    if (const auto document = known_document(key, identity_of(status))) {
      return Previous{*document ? Keep::backup : Keep::damaged, true};
    }
  }
  return std::nullopt;
}

// The previous file read and checked: one JSON document, or damaged.
Previous checked_previous(const std::filesystem::path& target) {
  struct stat status {};
  const bool regular = ::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  const auto contents = read_file(target);
  if (!contents && contents.error().missing()) return {};
  return {contents && is_json_document(*contents) ? Keep::backup : Keep::damaged, regular};
}

// Runs the work beside the write, or, without a thread to spare, when its result is asked for.
template <typename Work>
auto beside(Work work) {
  try {
    return std::async(std::launch::async, std::move(work));
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

// Tries a few names, as a name taken by chance is no failure of the write.
constexpr int name_attempts = 8;

bool name_taken(const std::string& error) { return error == io_error_text(EEXIST); }

// Gives the file the sibling's name as a second name, replacing the sibling in one step:
// the link is made under a free staged name first, as link() cannot replace a name.
bool link_in_place(FileWriter& writer, const std::filesystem::path& file, const std::filesystem::path& sibling) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    const std::filesystem::path staged = temporary_name_beside(sibling);
    const auto linked = writer.link(file, staged);
    if (!linked && name_taken(linked.error())) continue;
    if (!linked) return false;
    if (writer.rename(staged, sibling)) return true;
    ::unlink(staged.c_str());
    return false;
  }
  return false;
}

// Keeps the target's present file under the sibling's name, replacing the sibling in one
// step: a second name for the same bytes (nothing is copied or flushed again), else a copy.
// A damaged file that can be neither is moved there, as its bytes must not be lost.
Result<void> keep_previous(FileWriter& writer, const std::filesystem::path& target, const std::filesystem::path& sibling,
                           const Previous& previous) {
  if (previous.regular && link_in_place(writer, target, sibling)) return {};
  auto copied = writer.copy(target, sibling);
  if (copied || previous.keep != Keep::damaged) return copied;
  return writer.rename(target, sibling);
}

// Errors of a folder flush that only say it cannot be done here: the file system cannot
// force folders to disk (EINVAL, EROFS, as fsync documents; ENOTSUP from some network
// and user-space file systems).
bool flush_unsupported(int code) { return code == EINVAL || code == EROFS || code == ENOTSUP || code == EOPNOTSUPP; }

}  // namespace

Result<void> FileWriter::create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return failure(io_error_text(error.value()));
  return {};
}

Result<int> FileWriter::create(const std::filesystem::path& file) {
  int descriptor = -1;
  do {
    // O_EXCL makes the call fail on any name that exists, a link included, so the file
    // opened is always a plain file this call made.
    descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return last_error();
  return descriptor;
}

Result<std::size_t> FileWriter::write(int file, std::string_view bytes) {
  for (;;) {
    const ssize_t count = ::write(file, bytes.data(), bytes.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return last_error();
  }
}

Result<void> FileWriter::flush(int file) {
  if (::fsync(file) != 0) return last_error();
  return {};
}

Result<void> FileWriter::close(int file) {
  // The descriptor is gone whatever close() answers (EINTR included), so it is never retried.
  if (::close(file) != 0 && errno != EINTR) return last_error();
  return {};
}

Result<void> FileWriter::link(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

Result<void> FileWriter::copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto contents = read_file(from);
  if (!contents) return failure(std::move(contents.error().text));
  return replace_file(to, *contents, *this);
}

Result<void> FileWriter::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::expected<void, FolderFlushError> FileWriter::flush_folder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return std::unexpected(FolderFlushError{false, errno});
  const int synced = ::fsync(descriptor);
  const int code = errno;
  ::close(descriptor);
  if (synced != 0) return std::unexpected(FolderFlushError{true, code});
  return {};
}

FileWriter& system_file_writer() {
  static FileWriter writer;
  return writer;
}

std::filesystem::path temporary_name_beside(const std::filesystem::path& file) {
  std::uint64_t number = 0;
  std::size_t filled = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&number);
  while (filled < sizeof number) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof number - filled, GRND_NONBLOCK);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  if (filled < sizeof number) {
    // Without the system's randomness the name is only harder to foresee; the exclusive
    // create still refuses whatever stands there.
    static std::atomic<std::uint64_t> counter = 0;
    number ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
              (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter++ * 0x9e3779b97f4a7c15ULL);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string suffix = ".tmp-";
  for (int digit = 0; digit < 12; ++digit) suffix.push_back(digits[(number >> (4 * digit)) & 0xf]);
  return path_with_suffix(file, suffix);
}

Result<TemporaryFile> TemporaryFile::beside(const std::filesystem::path& target, FileWriter& writer) {
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path name = temporary_name_beside(target);
    auto descriptor = writer.create(name);
    if (descriptor) return TemporaryFile(writer, std::move(name), *descriptor);
    if (!name_taken(descriptor.error()) || attempt == name_attempts) return failure(std::move(descriptor.error()));
  }
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : writer_(other.writer_), path_(std::move(other.path_)), descriptor_(other.descriptor_), placed_(other.placed_) {
  other.descriptor_ = -1;
  other.placed_ = true;
}

TemporaryFile::~TemporaryFile() {
  if (descriptor_ >= 0) (void)writer_->close(descriptor_);
  if (!placed_) ::unlink(path_.c_str());
}

Result<void> TemporaryFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto count = writer_->write(descriptor_, bytes);
    if (!count) return failure(count.error());
    if (*count == 0) return failure("failed to write whole buffer");
    bytes.remove_prefix(*count);
  }
  return {};
}

Result<void> TemporaryFile::flush() { return writer_->flush(descriptor_); }

Result<void> TemporaryFile::close() {
  if (descriptor_ < 0) return {};
  const int file = descriptor_;
  descriptor_ = -1;
  return writer_->close(file);
}

Result<void> TemporaryFile::put_in_place(const std::filesystem::path& target) {
  if (auto closed = close(); !closed) return closed;
  if (auto renamed = writer_->rename(path_, target); !renamed) return renamed;
  placed_ = true;
  return {};
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes, FileWriter& writer) {
  auto file = TemporaryFile::beside(target, writer);
  if (!file) return failure(std::move(file.error()));
  if (auto written = file->write(bytes); !written) return written;
  return file->put_in_place(target);
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes, BackupRule backup,
                               FileWriter& writer) {
  const WriteTurn turn(target);
  const std::filesystem::path folder = target.parent_path();
  if (!folder.empty()) {
    if (auto created = writer.create_folders(folder); !created) return created;
  }
  const bool checks = backup == BackupRule::json_or_damaged;
  const std::optional<Previous> known = known_previous(target, turn.key(), backup);

  auto file = TemporaryFile::beside(target, writer);
  if (!file) return failure(std::move(file.error()));
  if (auto written = file->write(bytes); !written) return written;
  // Checking a data file costs about as much as forcing it to disk, so the checks run
  // while the disk works (not during the write, which they would slow down): of the new
  // bytes, for the next write, and of the previous file when this process did not write it.
  std::future<bool> document;
  std::future<Previous> previous;
  if (checks) {
    document = beside([bytes] { return is_json_document(bytes); });
    if (!known) previous = beside([&target] { return checked_previous(target); });
  }
  if (auto flushed = file->flush(); !flushed) return flushed;
  struct stat written {};
  if (checks && ::fstat(file->descriptor(), &written) != 0) return last_error();
  if (auto closed = file->close(); !closed) return closed;

  const Previous found = known ? *known : previous.get();
  if (found.keep == Keep::backup) {
    // A backup that cannot be made (a read-only or locked ".bak") must not block saving.
    (void)keep_previous(writer, target, path_with_suffix(target, ".bak"), found);
  } else if (found.keep == Keep::damaged) {
    if (auto kept = keep_previous(writer, target, path_with_suffix(target, ".damaged"), found); !kept) return kept;
  }

  if (auto placed = file->put_in_place(target); !placed) return placed;
  if (checks) remember(turn.key(), target, written, document.get());
  // The new contents are in place now. A folder we may not open, or a file system that
  // cannot force folders to disk, leaves nothing the user could act on; a real I/O error
  // means the rename may not survive a power cut, and the user must hear of it.
  const auto flushed = writer.flush_folder(folder.empty() ? std::filesystem::path(".") : folder);
  if (!flushed && flushed.error().opened && !flush_unsupported(flushed.error().code)) {
    return failure(io_error_text(flushed.error().code));
  }
  return {};
}

}  // namespace qv::commands
