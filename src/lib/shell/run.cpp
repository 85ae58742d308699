#include "shell/run.hpp"

#include "framework/app.hpp"
#include "shell/startup.hpp"

namespace qv::shell {

void run() {
  auto app = start(default_startup_steps());
  if (!app) framework::exit_fatally(app.error());
  app->run();
}

}  // namespace qv::shell
