/*
 * Recorded startup warnings come back in recording order from one take, and a second take finds
 * none left.
 */
#include "shell/startup_warnings.hpp"

#include <gtest/gtest.h>

TEST(StartupWarnings, EachWarningIsHandedOutOnce) {
  qv::shell::record_startup_warning("first");
  qv::shell::record_startup_warning("second");
  EXPECT_EQ(qv::shell::take_startup_warnings(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(qv::shell::take_startup_warnings().empty());
}
