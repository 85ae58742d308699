#pragma once

#include <string>
#include <string_view>

#include "framework/payload.hpp"
#include "framework/result.hpp"

namespace qv::commands {

// Reads one page argument as a text, with the exact texts the page receives when it
// cannot be read (a byte body, a missing key, a value of another type).
Result<std::string> read_string_argument(const framework::Payload& payload, std::string_view command,
                                         std::string_view key);

}  // namespace qv::commands
