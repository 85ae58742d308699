#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace qv::commands {

// Arrays and objects may nest this deep; opening one more level is an error.
inline constexpr int json_depth_limit = 127;

// Reads one JSON document: exactly one value with only space, tab, line feed and
// carriage return around it (no byte-order mark, no comments, no trailing commas).
// Of a repeated key the last member wins. A failure reads like
// "expected `,` or `]` at line 3 column 7", where the column counts the bytes of that
// line up to and including the last one looked at.
Result<nlohmann::json> parse_json(std::string_view text);

// The same rules as parse_json, without building the tree: for checking a data file.
bool is_json_document(std::string_view text);

// Compact JSON text: no whitespace, members in byte order of their keys, every number
// in a form that reads back to the same value.
std::string write_json(const nlohmann::json& value);

}  // namespace qv::commands
