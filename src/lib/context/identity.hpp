#pragma once

#include <string_view>

namespace qv::context {

inline constexpr std::string_view kProductName = "Qiro Vantor";
inline constexpr std::string_view kIdentifier = "com.marlune.vantor";

// The version the program reports to the page.
std::string_view version();

}  // namespace qv::context
