#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "framework/result.hpp"

namespace qv::commands {

// The platform steps of replacing a file, each answering the system's error text.
// Tests derive a writer whose steps fail on demand.
class FileWriter {
 public:
  virtual ~FileWriter() = default;

  virtual Result<void> create_folders(const std::filesystem::path& folder);
  // Opens the file for writing, creating it or truncating it; gives its descriptor.
  virtual Result<int> create(const std::filesystem::path& file);
  // Writes some of the bytes; gives how many.
  virtual Result<std::size_t> write(int file, std::string_view bytes);
  // Forces the file's contents to the disk.
  virtual Result<void> flush(int file);
  virtual void close(int file);
  // Copies a file over another, replacing it.
  virtual Result<void> copy(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves a file over another, replacing it in one step.
  virtual Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Forces the folder's entries to the disk, so that a rename survives a power cut.
  virtual Result<void> flush_folder(const std::filesystem::path& folder);
};

// The writer that talks to the file system.
FileWriter& system_file_writer();

// What a write keeps of the file it replaces, in the ".bak" sibling.
enum class BackupRule {
  previous_contents,    // whatever the file held
  previous_json_only,   // only a file that reads as one JSON document, so that a damaged
                        // file never replaces the good copy it would be recovered from
};

// Replaces the target's contents with the bytes, never leaving it half written:
// the bytes go to the ".tmp" sibling, which is forced to disk; the previous contents are
// copied to the ".bak" sibling (a failed copy does not stop the write); the ".tmp" file
// is then renamed over the target, and the folder forced to disk. Missing folders are
// created first. The first failure ends the write and is the answer; the target then
// keeps its previous contents. Writes of one target from several threads take turns.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                               BackupRule backup = BackupRule::previous_contents,
                               FileWriter& writer = system_file_writer());

}  // namespace qv::commands
