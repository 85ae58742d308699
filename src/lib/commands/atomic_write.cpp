#include "commands/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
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

 private:
  std::filesystem::path key_;
  PathGate* gate_ = nullptr;
};

bool worth_keeping(const std::filesystem::path& target, BackupRule backup) {
  if (backup == BackupRule::previous_contents) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(target, error));
  }
  const auto contents = read_file(target);
  return contents && is_json_document(*contents);
}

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
    descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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

void FileWriter::close(int file) { ::close(file); }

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

Result<void> FileWriter::flush_folder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return last_error();
  const int synced = ::fsync(descriptor);
  const int code = errno;
  ::close(descriptor);
  // Some file systems cannot force a folder to disk; that is no reason to fail a save.
  if (synced != 0 && code != EINVAL) return failure(io_error_text(code));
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

  const std::filesystem::path temporary = path_with_suffix(target, ".tmp");
  const auto file = writer.create(temporary);
  if (!file) return failure(file.error());
  for (std::size_t written = 0; written < bytes.size();) {
    const auto count = writer.write(*file, bytes.substr(written));
    if (!count || *count == 0) {
      writer.close(*file);
      return failure(count ? std::string("failed to write whole buffer") : count.error());
    }
    written += *count;
  }
  if (auto flushed = writer.flush(*file); !flushed) {
    writer.close(*file);
    return flushed;
  }
  writer.close(*file);

  // A backup that cannot be made (a read-only or locked ".bak") must not block saving.
  if (worth_keeping(target, backup)) (void)writer.copy(target, path_with_suffix(target, ".bak"));

  if (auto renamed = writer.rename(temporary, target); !renamed) return renamed;
  return writer.flush_folder(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace qv::commands
