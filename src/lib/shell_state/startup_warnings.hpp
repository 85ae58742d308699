#pragma once

#include <string>
#include <vector>

namespace qv::shell {

// Start-up problems never stop the program; they are kept here for the page.
// Writes "[démarrage] <text>" to standard error and appends the text to the list.
void record_startup_warning(std::string text);
// Hands out every stored warning, oldest first, and leaves the list empty.
std::vector<std::string> take_startup_warnings();

}  // namespace qv::shell
