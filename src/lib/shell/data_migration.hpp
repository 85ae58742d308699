#pragma once

#include <iostream>

#include "commands/atomic_write.hpp"
#include "commands/folders.hpp"

namespace qv::shell {

// The former edition kept its four data files beside the executable. Each one found
// there, whose name the data folder does not hold yet, is copied into the data folder
// (through a temporary file, so that a failed copy leaves nothing half written) and then
// renamed with the suffix ".migrated" where it lies; a line on `diagnostics` tells of it.
// A copy that fails becomes a start-up warning and is tried again at the next start.
// Nothing is done when the executable lies in the data folder itself.
void migrate_data_files(const commands::FolderLookup& folders, std::ostream& diagnostics = std::cerr,
                        commands::FileWriter& writer = commands::system_file_writer());

}  // namespace qv::shell
