#include "commands/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Two writes of one target would share its ".tmp" file and could interleave.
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

void remember(const std::filesystem::path& key, int file, bool document) {
  struct stat status {};
  std::lock_guard lock(known_mutex);
  if (::fstat(file, &status) == 0) {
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

// Keeps the target's present file under the sibling's name, replacing the sibling in one
// step: a second name for the same bytes (nothing is copied or flushed again), else a copy.
// A damaged file that can be neither is moved there, as its bytes must not be lost.
Result<void> keep_previous(FileWriter& writer, const std::filesystem::path& target, const std::filesystem::path& sibling,
                           const Previous& previous) {
  if (previous.regular) {
    const std::filesystem::path staged = path_with_suffix(sibling, ".tmp");
    if (writer.link(target, staged) && writer.rename(staged, sibling)) return {};
  }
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
    descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return last_error();
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return failure(io_error_text(EINVAL));
  }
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

void FileWriter::close(int file) { ::close(file); }

Result<void> FileWriter::link(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return last_error();
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

Result<void> FileWriter::copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return failure(io_error_text(error.value()));
  return {};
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

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes, BackupRule backup,
                               FileWriter& writer) {
  const WriteTurn turn(target);
  const std::filesystem::path folder = target.parent_path();
  if (!folder.empty()) {
    if (auto created = writer.create_folders(folder); !created) return created;
  }
  const bool checks = backup == BackupRule::json_or_damaged;
  const std::optional<Previous> known = known_previous(target, turn.key(), backup);

  const std::filesystem::path temporary = path_with_suffix(target, ".tmp");
  const auto file = writer.create(temporary);
  if (!file) return failure(file.error());
  // Closed on every way out, after the rename: the file's identity in place is read from it.
  struct Closer {
    FileWriter& writer;
    int file;
    ~Closer() { writer.close(file); }
  } closer{writer, *file};
  for (std::size_t written = 0; written < bytes.size();) {
    const auto count = writer.write(*file, bytes.substr(written));
    if (!count || *count == 0) return failure(count ? std::string("failed to write whole buffer") : count.error());
    written += *count;
  }
  // Checking a data file costs about as much as forcing it to disk, so the checks run
  // while the disk works (not during the write, which they would slow down): of the new
  // bytes, for the next write, and of the previous file when this process did not write it.
  std::future<bool> document;
  std::future<Previous> previous;
  if (checks) {
    document = beside([bytes] { return is_json_document(bytes); });
    if (!known) previous = beside([&target] { return checked_previous(target); });
  }
  if (auto flushed = writer.flush(*file); !flushed) return flushed;

  const Previous found = known ? *known : previous.get();
  if (found.keep == Keep::backup) {
    // A backup that cannot be made (a read-only or locked ".bak") must not block saving.
    (void)keep_previous(writer, target, path_with_suffix(target, ".bak"), found);
  } else if (found.keep == Keep::damaged) {
    if (auto kept = keep_previous(writer, target, path_with_suffix(target, ".damaged"), found); !kept) return kept;
  }

  if (auto renamed = writer.rename(temporary, target); !renamed) return renamed;
  if (checks) remember(turn.key(), *file, document.get());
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
