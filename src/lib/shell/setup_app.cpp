#include "shell/setup_app.hpp"

#include "commands/folders.hpp"
#include "shell/data_migration.hpp"
#include "shell/help_key.hpp"

namespace qv::shell {

Result<void> setup_app(framework::AppHandle app) {
  // The former edition's data files come over before the page can ask for them.
  migrate_data_files(commands::system_folder_lookup());
  // The help key belongs to the main window only; without one the program still starts.
  if (auto main = app.window("main")) install_help_key(*main);
  return {};
}

}  // namespace qv::shell
