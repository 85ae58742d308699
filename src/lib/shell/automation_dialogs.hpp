#pragma once

#include <filesystem>
#include <memory>

#include "framework/dialogs.hpp"

namespace qv::shell {

// The dialogs of a program driven by the end-to-end tests (QV_AUTOMATION=1 with
// QV_SCRIPTED_DIALOGS=<folder>): nothing is shown; each request is written as one JSON line
// to "requests.jsonl" in the folder, and answered by the next line of "answers.jsonl" there
// (true or false for a message box, a list of paths for a file dialog); with no line left,
// the dialog counts as cancelled.
std::unique_ptr<framework::DialogService> folder_scripted_dialogs(std::filesystem::path folder);

}  // namespace qv::shell
