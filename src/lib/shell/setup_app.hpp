#pragma once

#include "framework/app.hpp"
#include "framework/result.hpp"

namespace qv::shell {

// The setup hook: runs once on the main thread after the window "main" exists. It
// always succeeds; what it meets becomes start-up warnings.
Result<void> setup_app(framework::AppHandle app);

}  // namespace qv::shell
