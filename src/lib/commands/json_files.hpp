#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "commands/file_io.hpp"
#include "framework/result.hpp"

namespace qv::commands {

inline constexpr std::string_view invalid_utf8_text = "stream did not contain valid UTF-8";

// Reads a file as one JSON document: the read's error text, "stream did not contain
// valid UTF-8", or the JSON reader's message, with nothing added.
Result<nlohmann::json> read_json_file(const std::filesystem::path& file);

}  // namespace qv::commands
