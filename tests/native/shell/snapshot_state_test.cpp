/*
 * Tests snapshot_path_for, which puts snapshot.json in the folder of the executable, and
 * lossy_utf8, which turns bytes into UTF-8 text with replacement characters.
 */
#include "shell/snapshot_state.hpp"

#include <gtest/gtest.h>

using qv::shell::lossy_utf8;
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
  // No path, or a bare name, gives a bare "snapshot.json"; an executable at the root gives
  // "/snapshot.json".
  for (const auto& c : cases) EXPECT_EQ(snapshot_path_for(c.executable), c.snapshot) << c.executable.value_or("none");
}

TEST(SnapshotPath, IsTheRunningExecutablesFolder) {
  auto executable = qv::shell::current_executable_path();
  ASSERT_TRUE(executable.has_value());
  // The test binary itself lies in tests/native/shell, so its snapshot path ends there.
  EXPECT_TRUE(snapshot_path_for(executable).ends_with("/tests/native/shell/snapshot.json"))
      << snapshot_path_for(executable);
}

TEST(LossyUtf8, ReplacesEachIllFormedStretchOnce) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"é€😀", "é€😀"},
      {"a\xff" "b", "a\uFFFD" "b"},
      {"\xc3", "\uFFFD"},                         // cut short at the end
      {"\xe2\x82" "x", "\uFFFD" "x"},             // a truncated sequence counts once
      {"\xc0\xaf", "\uFFFD\uFFFD"},               // overlong form
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},     // a UTF-16 surrogate written as UTF-8
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xf0\x9f\x98", "\uFFFD"},
  };
  // A sequence cut short gives one U+FFFD, while an overlong form, a surrogate or a code point
  // above U+10FFFF gives one per byte, as the cases show.
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.bytes), c.text) << testing::PrintToString(c.bytes);
}
