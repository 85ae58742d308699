#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::framework {

using Bytes = std::vector<std::uint8_t>;
// What a call carries: its named arguments as one JSON value, or a raw byte body.
using Payload = std::variant<nlohmann::json, Bytes>;

}  // namespace qv::framework
