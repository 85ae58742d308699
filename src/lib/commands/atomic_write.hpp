#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>

#include "framework/result.hpp"

namespace qv::commands {

// Why a folder could not be forced to disk: it could not even be opened, or the flush
// itself failed; `code` is the system's error number.
struct FolderFlushError {
  bool opened = false;
  int code = 0;
};

// The platform steps of replacing a file, each answering the system's error text.
// Tests derive a writer whose steps fail on demand.
class FileWriter {
 public:
  virtual ~FileWriter() = default;

  virtual Result<void> create_folders(const std::filesystem::path& folder);
  // Opens the file for writing, creating it or truncating it; gives its descriptor.
  // Anything but a regular file (a FIFO, a device) is refused, never waited on.
  virtual Result<int> create(const std::filesystem::path& file);
  // Writes some of the bytes; gives how many.
  virtual Result<std::size_t> write(int file, std::string_view bytes);
  // Forces the file's contents to the disk.
  virtual Result<void> flush(int file);
  virtual void close(int file);
  // Gives a file a second name, replacing whatever bore that name.
  virtual Result<void> link(const std::filesystem::path& from, const std::filesystem::path& to);
  // Copies a file over another, replacing it.
  virtual Result<void> copy(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves a file over another, replacing it in one step.
  virtual Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Forces the folder's entries to the disk, so that a rename survives a power cut.
  virtual std::expected<void, FolderFlushError> flush_folder(const std::filesystem::path& folder);
};

// The writer that talks to the file system.
FileWriter& system_file_writer();

// What a write keeps of the file it replaces.
enum class BackupRule {
  previous_contents,  // whatever the file held, as the ".bak" sibling
  json_or_damaged,    // a JSON document as the ".bak" sibling; anything else that stood
                      // there (not a document, not UTF-8, unreadable) as the ".damaged"
                      // sibling, so that a damaged file never replaces the good copy it
                      // would be recovered from, and its bytes are never thrown away
};

// Replaces the target's contents with the bytes, never leaving it half written:
// the bytes go to the ".tmp" sibling, which is forced to disk; the previous file is kept
// as the rule says (a second name for it where the file system has links, else a copy,
// each replacing the sibling in one step); the ".tmp" file is then renamed over the
// target, and the folder forced to disk. Missing folders are created first.
//
// The first failure ends the write and is the answer; the target then keeps its previous
// contents. A ".bak" that cannot be made does not stop the write; a ".damaged" copy that
// cannot be made does, as the damaged bytes would be lost. Once the rename is done, a
// folder that cannot be opened or whose file system cannot force folders to disk is no
// failure, while an I/O error from the flush is. Under the JSON rule the previous file is
// read and checked only when it is not the one this process last wrote there. Writes of
// one target from several threads take turns.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                               BackupRule backup = BackupRule::previous_contents,
                               FileWriter& writer = system_file_writer());

}  // namespace qv::commands
