#pragma once

#include <string>

namespace qv::framework {

// What one window shows: its title, its size and the HTML it starts on.
struct WindowDescription {
  std::string title;
  int width = 800;
  int height = 600;
  std::string html;
};

// Opens the window and runs the main loop until it closes; returns the exit status.
int run_single_window(const WindowDescription& description);

}  // namespace qv::framework
