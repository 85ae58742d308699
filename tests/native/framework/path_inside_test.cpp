#include "framework/path_inside.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using qv::framework::path_inside;

// The three callers' shapes: a canonical file under the sessions folder, an icon under the
// data folder, and two spellings of one data folder (an executable's parent and XDG_CONFIG_HOME).
TEST(PathInside, ComparesNameByNameWhateverTheTrailingSeparators) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"/home/pit/Documents/Qiro Vantor/sessions/course.json", "/home/pit/Documents/Qiro Vantor/sessions", true},
      {"/home/pit/Documents/Qiro Vantor/sessions", "/home/pit/Documents/Qiro Vantor/sessions", true},
      {"/home/pit/Documents/Qiro Vantor/sessions/", "/home/pit/Documents/Qiro Vantor/sessions", true},
      {"/home/pit/Documents/Qiro Vantor/sessions", "/home/pit/Documents/Qiro Vantor/sessions/", true},
      {"/home/pit/.config/Qiro Vantor", "/home/pit/.config//Qiro Vantor/", true},
      // A sibling whose name begins with the folder's name is not inside it.
      {"/home/pit/Documents/Qiro Vantor/sessions2/other.json", "/home/pit/Documents/Qiro Vantor/sessions", false},
      {"/home/pit/Documents/Qiro Vantor", "/home/pit/Documents/Qiro Vantor/sessions", false},
      {"/home/pit/.local/share/fr.qiro.vantor/icons/../../../../../etc/hostname",
       "/home/pit/.local/share/fr.qiro.vantor", false},
      {"/home/pit/.local/share/fr.qiro.vantor/./icons/tray.png", "/home/pit/.local/share/fr.qiro.vantor", true},
      {"/etc/hostname", "/", true},
      {"home/pit/.config/Qiro Vantor", "/home/pit/.config/Qiro Vantor", false},
      {"/home/pit/.config/Qiro Vantor", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  }
}

}  // namespace
