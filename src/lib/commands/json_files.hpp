#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "commands/file_io.hpp"
#include "framework/result.hpp"

namespace qv::commands {

inline constexpr std::string_view invalid_utf8_text = "stream did not contain valid UTF-8";

// Reads a whole file that the user or the page named. Anything but a regular file (a
// folder, a FIFO, a device such as /dev/zero) is refused at once instead of being waited
// on or read without end: a folder with EISDIR, anything else with EINVAL. Running out
// of memory is an error too (ENOMEM).
std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& file);

// Reads a file as one JSON document: the read's error text, "stream did not contain
// valid UTF-8", or the JSON reader's message, with nothing added.
Result<nlohmann::json> read_json_file(const std::filesystem::path& file);

}  // namespace qv::commands
