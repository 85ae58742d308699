#include "commands/app_info.hpp"

#include <gtest/gtest.h>

TEST(AppVersion, AnswersTheProgramVersion) { EXPECT_EQ(qv::commands::app_version(), "4.1.0"); }
