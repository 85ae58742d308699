/*
 * Checks where the snapshot file goes: snapshot.json in the folder of the executable path given,
 * or a bare snapshot.json when there is no path or the path has no folder.
 */
#include "shell_state/snapshot_state.hpp"

#include <gtest/gtest.h>

#include "framework/executable_path.hpp"

using qv::shell::snapshot_path_for;

TEST(SnapshotPath, LiesBesideTheExecutable) {
  struct Case {
    std::optional<std::string> executable;
    std::string snapshot;
  } cases[] = {
      {"/opt/Qiro Vantor/qiro-vantor", "/opt/Qiro Vantor/snapshot.json"},
      {"/qiro-vantor", "/snapshot.json"},
      {"/home/équipe/bin/qiro-vantor", "/home/équipe/bin/snapshot.json"},
      {std::nullopt, "snapshot.json"},
      {"qiro-vantor", "snapshot.json"},
      // A folder name that is not UTF-8 gives U+FFFD in its place.
      {"/data/\xff" "bad/qiro-vantor", "/data/\xEF\xBF\xBD" "bad/snapshot.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(snapshot_path_for(c.executable), c.snapshot) << c.executable.value_or("none");
}

TEST(SnapshotPath, IsTheRunningExecutablesFolder) {
  auto executable = qv::framework::executable_path();
  ASSERT_TRUE(executable.has_value());
  // The real test executable sits in the build's tests/native/shell_state folder, so only the end
  // of the path is checked.
  EXPECT_TRUE(snapshot_path_for(executable->native()).ends_with("/tests/native/shell_state/snapshot.json"))
      << snapshot_path_for(executable->native());
}
