#pragma once

#include <expected>
#include <string>

namespace qv {

// Failures are values: a result or the error text meant for the user.
template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace qv
