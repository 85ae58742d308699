#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

// Where the session snapshot is read from: "snapshot.json" beside the executable. Set
// once at start-up, before the application is built, and only read afterwards. The
// text is for messages; the file is read through the native path, which stays right
// when the folder's name is not UTF-8.
class SnapshotState {
 public:
  explicit SnapshotState(std::string snapshot_path) : SnapshotState(snapshot_path, snapshot_path) {}
  SnapshotState(std::string snapshot_path, std::filesystem::path native_path)
      : snapshot_path_(std::move(snapshot_path)), native_path_(std::move(native_path)) {}
  std::string snapshot_path() const {
    std::lock_guard lock(mutex_);
    return snapshot_path_;
  }
  std::filesystem::path native_path() const {
    std::lock_guard lock(mutex_);
    return native_path_;
  }

 private:
  mutable std::mutex mutex_;  // guards both paths
  std::string snapshot_path_;
  std::filesystem::path native_path_;
};

// The snapshot path for an executable path: its folder joined with "snapshot.json", or
// the relative "snapshot.json" when the path is unknown or has no folder. The text is
// UTF-8; bytes of the path that are not become U+FFFD.
std::string snapshot_path_for(const std::optional<std::string>& executable_path);

// The same path as the system names it, byte for byte.
std::filesystem::path snapshot_native_path_for(const std::optional<std::string>& executable_path);

}  // namespace qv::shell
