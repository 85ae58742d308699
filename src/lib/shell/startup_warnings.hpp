#pragma once

#include <string>
#include <vector>

namespace qv::shell {

// Start-up problems never stop the program; they are kept here for the page.
void record_startup_warning(std::string text);
std::vector<std::string> take_startup_warnings();

}  // namespace qv::shell
