#pragma once

#include "framework/application_context.hpp"
#include "framework/result.hpp"

namespace qv::context {

// Builds the application context from what the build compiled into the program: the
// configuration of config/app.json, the package details, the window and tray icon
// decoded from icons/icon.ico, the permission catalogue with the resolved capability,
// the global interfaces' page scripts and the embedded asset table
// with its serving. Reads no file and touches no window; fails only if the compiled
// configuration does not read (which the build has already ruled out).
Result<framework::ApplicationContext> build_app_context();

}  // namespace qv::context
