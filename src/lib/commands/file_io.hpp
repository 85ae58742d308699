#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qv::commands {

// The text of an operating-system error as the page is shown it:
// the system's description, then " (os error N)".
std::string io_error_text(int code);

// A failed read: the system's error number and its text.
struct IoError {
  int code = 0;
  std::string text;

  // Only an absent file (or an absent folder on its way) counts as missing; anything
  // else that stops a read means the file is there but damaged.
  bool missing() const;
};

// Reads a whole file as bytes. Anything but a regular file is refused at once, never
// waited on or read without end: a folder with EISDIR, a FIFO or a device (such as
// /dev/zero) with EINVAL. Running out of memory is an error too (ENOMEM).
std::expected<std::string, IoError> read_file(const std::filesystem::path& file);

}  // namespace qv::commands
