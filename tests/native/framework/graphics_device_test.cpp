#include "framework/graphics_device.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qv::framework::has_graphics_device;

// A folder standing for /dev with the given entries (a trailing "/" makes a folder).
std::filesystem::path devices_with(const std::string& name, const std::vector<std::string>& entries) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / ("qv-devices-" + name);
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  for (const std::string& entry : entries) {
    if (entry.ends_with('/')) {
      std::filesystem::create_directories(root / entry);
    } else {
      std::filesystem::create_directories((root / entry).parent_path());
      std::ofstream(root / entry).put('\n');
    }
  }
  return root;
}

// The machines seen: a container or virtual machine with no device at all, a desktop
// with a render node, an older driver with a card only, the proprietary NVIDIA driver,
// and a dri folder holding only what is not a device (by-path links).
TEST(GraphicsDevice, FoundByItsDeviceNodes) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    bool expected;
  } cases[] = {
      {"none", {}, false},
      {"empty-dri", {"dri/"}, false},
      {"by-path-only", {"dri/by-path/"}, false},
      {"render-node", {"dri/card0", "dri/renderD128"}, true},
      {"card-only", {"dri/card1"}, true},
      {"nvidia", {"nvidia0", "nvidiactl"}, true},
  };
  for (const Case& c : cases) {
    const std::filesystem::path root = devices_with(c.name, c.entries);
    EXPECT_EQ(has_graphics_device(root), c.expected) << c.name;
    std::filesystem::remove_all(root);
  }
  EXPECT_FALSE(has_graphics_device(std::filesystem::path(testing::TempDir()) / "qv-no-such-folder"));
}

}  // namespace
