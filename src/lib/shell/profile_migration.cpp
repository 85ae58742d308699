#include "shell/profile_migration.hpp"

#include <cstdlib>

namespace qv::shell {

void migrate_webview_profile() {
  // Without LOCALAPPDATA there is no former profile to look for. Where it is set, the
  // carry-over itself is not built yet, so nothing is touched either way.
  if (std::getenv("LOCALAPPDATA") == nullptr) return;
}

}  // namespace qv::shell
