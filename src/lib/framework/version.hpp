#pragma once

#include <string_view>

namespace qv::framework {

// The version of this framework, which the app plugin's framework_version answers.
inline constexpr std::string_view kFrameworkVersion = "1.0.0";

}  // namespace qv::framework
