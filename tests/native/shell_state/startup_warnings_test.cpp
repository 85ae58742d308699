/*
 * Startup warnings are handed out once, in recording order, and each recorded warning is also
 * written to standard error behind the "[démarrage] " tag with a trailing newline.
 */
#include "shell_state/startup_warnings.hpp"

#include <gtest/gtest.h>

TEST(StartupWarnings, EachWarningIsHandedOutOnce) {
  qv::shell::record_startup_warning("first");
  qv::shell::record_startup_warning("second");
  EXPECT_EQ(qv::shell::take_startup_warnings(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(qv::shell::take_startup_warnings().empty());
}

TEST(StartupWarnings, EachWarningIsAlsoOneTaggedLineOnStandardError) {
  testing::internal::CaptureStderr();
  qv::shell::record_startup_warning("migration de stock.json impossible : Permission denied (os error 13)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[démarrage] migration de stock.json impossible : Permission denied (os error 13)\n");
  // Empties the list so this warning is not left over for a later take.
  qv::shell::take_startup_warnings();
}
