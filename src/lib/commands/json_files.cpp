/*
 * Reads a file and parses it as one JSON document, rejecting bytes that are not UTF-8 before
 * parsing and reporting an allocation failure as the ENOMEM error text.
 */
#include "commands/json_files.hpp"

#include <new>

#include "commands/json_rules.hpp"
#include "commands/utf8.hpp"

namespace qv::commands {

Result<nlohmann::json> read_json_file(const std::filesystem::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return failure(std::move(bytes.error().text));
  if (!is_valid_utf8(*bytes)) return failure(std::string(invalid_utf8_text));
  try {
    return parse_json(*bytes);
  } catch (const std::bad_alloc&) {
    return failure(io_error_text(ENOMEM));
  }
}

}  // namespace qv::commands
