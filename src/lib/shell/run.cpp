/*
 * Starts the application from the steps and runs it; a failed start goes to exit_fatally with its
 * message.
 */
#include "shell/run.hpp"

#include "framework/app.hpp"
#include "shell/startup.hpp"

namespace qv::shell {

void run() { run(default_startup_steps()); }

void run(const StartupSteps& steps) {
  auto app = start(steps);
  if (!app) framework::exit_fatally(app.error());
  app->run();
}

}  // namespace qv::shell
