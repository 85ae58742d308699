#include "shell/setup_app.hpp"

#include "commands/folders.hpp"
#include "shell/data_migration.hpp"

namespace qv::shell {

Result<void> setup_app(framework::AppHandle app) {
  // The former edition's data files come over before the page can ask for them. The F1
  // help key of the window "main" is installed from here too once it exists.
  migrate_data_files(commands::system_folder_lookup());
  (void)app;
  return {};
}

}  // namespace qv::shell
