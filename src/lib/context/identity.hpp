#pragma once

#include <string_view>

#include "generated/context_configuration.hpp"

namespace qv::context {

// From config/app.json, compiled in.
inline constexpr std::string_view kProductName = generated::kProductName;
inline constexpr std::string_view kIdentifier = generated::kIdentifier;

// The version the program reports to the page.
std::string_view version();

}  // namespace qv::context
