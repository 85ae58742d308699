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
  // Creates the file and opens it for writing; gives its descriptor. Whatever bears the
  // name already (a file, a symbolic link, a FIFO) is left as it is and the answer is
  // EEXIST: nothing is truncated, and no link is followed.
  virtual Result<int> create(const std::filesystem::path& file);
  // Writes some of the bytes; gives how many.
  virtual Result<std::size_t> write(int file, std::string_view bytes);
  // Forces the file's contents to the disk.
  virtual Result<void> flush(int file);
  // A failed close can be the first news of a failed write (on a network file system).
  virtual Result<void> close(int file);
  // Gives a file a second name, which must be free (EEXIST otherwise).
  virtual Result<void> link(const std::filesystem::path& from, const std::filesystem::path& to);
  // Copies a file over another, replacing it in one step through a `TemporaryFile`.
  virtual Result<void> copy(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves a file over another, replacing it in one step.
  virtual Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Forces the folder's entries to the disk, so that a rename survives a power cut.
  virtual std::expected<void, FolderFlushError> flush_folder(const std::filesystem::path& folder);
};

// The writer that talks to the file system.
FileWriter& system_file_writer();

// The one way a file is written before it takes its place: a new file beside the
// target, "<target>.tmp-<12 hexadecimal digits>", the digits random and the file created
// exclusively, so that nothing planted under a name known in advance (a link in a shared
// folder to a file of the user's) is ever opened, truncated or followed. The file gets
// the usual permissions (0666 less the umask), which the target has once it is in place.
// Until then, leaving the scope closes and removes it, whatever failed.
class TemporaryFile {
 public:
  static Result<TemporaryFile> beside(const std::filesystem::path& target, FileWriter& writer);
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile();

  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return descriptor_; }
  // Writes the bytes whole.
  Result<void> write(std::string_view bytes);
  // Forces the bytes to the disk.
  Result<void> flush();
  // Closes the file; a failed close fails the write.
  Result<void> close();
  // Closes the file if still open and renames it over the target, which it then is.
  Result<void> put_in_place(const std::filesystem::path& target);

 private:
  TemporaryFile(FileWriter& writer, std::filesystem::path path, int descriptor)
      : writer_(&writer), path_(std::move(path)), descriptor_(descriptor) {}

  FileWriter* writer_;
  std::filesystem::path path_;
  int descriptor_;  // -1 once closed
  bool placed_ = false;
};

// A free name beside the file for a staged second name: "<file>.tmp-<12 random
// hexadecimal digits>". Taking it is what proves it free (an exclusive create or a link).
std::filesystem::path temporary_name_beside(const std::filesystem::path& file);

// Replaces the target by the bytes through a `TemporaryFile`, keeping nothing of the
// previous file and forcing nothing to disk: for files the user can make again, such as
// a window capture. The folder must exist.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes,
                          FileWriter& writer = system_file_writer());

// What a write keeps of the file it replaces.
enum class BackupRule {
  previous_contents,  // whatever the file held, as the ".bak" sibling
  json_or_damaged,    // a JSON document as the ".bak" sibling; anything else that stood
                      // there (not a document, not UTF-8, unreadable) as the ".damaged"
                      // sibling, so that a damaged file never replaces the good copy it
                      // would be recovered from, and its bytes are never thrown away
};

// Replaces the target's contents with the bytes, never leaving it half written:
// the bytes go to a `TemporaryFile` beside it, which is forced to disk and closed; the
// previous file is kept as the rule says (a second name for it where the file system has
// links, else a copy, each replacing the sibling in one step); the temporary file is then
// renamed over the target, and the folder forced to disk. Missing folders are created first.
//
// The first failure ends the write and is the answer; the target then keeps its previous
// contents, and no temporary file is left behind. A ".bak" that cannot be made does not stop the write; a ".damaged" copy that
// cannot be made does, as the damaged bytes would be lost. Once the rename is done, a
// folder that cannot be opened or whose file system cannot force folders to disk is no
// failure, while an I/O error from the flush is. Under the JSON rule the previous file is
// read and checked only when it is not the one this process last wrote there. Writes of
// one target from several threads take turns.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                               BackupRule backup = BackupRule::previous_contents,
                               FileWriter& writer = system_file_writer());

}  // namespace qv::commands
