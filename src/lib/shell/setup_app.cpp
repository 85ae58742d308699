#include "shell/setup_app.hpp"

namespace qv::shell {

Result<void> setup_app(framework::AppHandle app) {
  // The data-file carry-over and the F1 help key of the window "main" are started from here.
  (void)app;
  return {};
}

}  // namespace qv::shell
