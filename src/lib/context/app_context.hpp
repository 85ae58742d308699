#pragma once

#include "framework/application_context.hpp"
#include "framework/result.hpp"

namespace qv::context {

// Builds the application context the framework is built from: the configuration, the
// package details, the icons and the embedded pages. It reads no file and no setting.
Result<framework::ApplicationContext> build_app_context();

}  // namespace qv::context
