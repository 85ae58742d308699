#pragma once
// What the application may learn of the desktop's windows, and pictures of its own:
// the types of AppHandle::desktop_windows and AppHandle::capture_own_window.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::framework {

// A visible top-level window of the desktop, of this application or another program.
struct DesktopWindow {
  std::uint64_t id = 0;  // the window system's handle
  std::string title;     // UTF-8
  bool own = false;      // one of this application's windows
  std::string label;     // for one of ours, its label ("main", "w_…"); empty otherwise
};

// A picture: red, green, blue and alpha bytes, rows from the top, pixels left to right.
struct WindowPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace qv::framework
