#pragma once

#include <nlohmann/json.hpp>

#include "framework/application_context.hpp"
#include "framework/result.hpp"

namespace qv::context {

// The configuration record from the project's configuration file (config/app.json,
// with its build settings already filled in). The build checks it through this very
// function, so the copy compiled into the program always reads. Every section is
// strict: a key it does not know is refused, so a misspelt setting fails the build.
Result<framework::AppConfiguration> app_configuration_from_json(const nlohmann::json& config);

}  // namespace qv::context
