#pragma once
// How a command asks the user for a file: through the framework's dialog service, waiting
// on its worker thread for the outcome. Tests give a scripted asker instead.

#include <functional>

#include "framework/app.hpp"
#include "framework/dialogs.hpp"

namespace qv::commands {

using FileAsker = std::function<framework::FileDialogOutcome(framework::FileDialogRequest)>;

inline FileAsker file_asker_of(framework::AppHandle app) {
  return [app = std::move(app)](framework::FileDialogRequest request) { return app.ask_file(std::move(request)); };
}

}  // namespace qv::commands
