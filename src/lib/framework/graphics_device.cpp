/*
 * Answers by checking the device folder for the NVIDIA node, then scanning its dri subfolder for a
 * renderD or card entry.
 */
#include "framework/graphics_device.hpp"

#include <string_view>
#include <system_error>

namespace qv::framework {

bool has_graphics_device(const std::filesystem::path& devices) {
  std::error_code error;
  if (std::filesystem::exists(devices / "nvidia0", error)) return true;
  // An error opening or advancing the scan ends the loop, so a missing or unreadable dri folder
  // answers false rather than failing.
  for (std::filesystem::directory_iterator entry(devices / "dri", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (std::string_view(name).starts_with("renderD") || std::string_view(name).starts_with("card")) return true;
  }
  return false;
}

}  // namespace qv::framework
