#include <gtest/gtest.h>

#include "framework/application_context.hpp"

namespace {

using qv::framework::parse_semantic_version;
using qv::framework::SemanticVersion;

TEST(SemanticVersion, ReadsTheThreeNumbersAndTheOptionalParts) {
  struct Case {
    const char* text;
    SemanticVersion expected;
  };
  const Case cases[] = {
      {"4.1.0", {4, 1, 0, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30-rc.1", {10, 20, 30, "rc.1", ""}},
      {"1.0.0-alpha-1.0+build.007", {1, 0, 0, "alpha-1.0", "build.007"}},
      {"1.2.3+sha.5114f85", {1, 2, 3, "", "sha.5114f85"}},
      {"18446744073709551615.0.1", {18446744073709551615ULL, 0, 1, "", ""}},
  };
  for (const Case& test : cases) {
    const auto version = parse_semantic_version(test.text);
    ASSERT_TRUE(version) << test.text << ": " << version.error();
    EXPECT_EQ(*version, test.expected) << test.text;
  }
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
  for (const char* text : {"", "4.1", "4.1.0.0", "v4.1.0", "04.1.0", "4.01.0", "4.1.-1", "4.1.0-", "4.1.0-rc..1",
                           "4.1.0-01", "4.1.0+", "4.1.0+a..b", "4.1.0-rc+é", "18446744073709551616.0.0", " 4.1.0"}) {
    const auto version = parse_semantic_version(text);
    ASSERT_FALSE(version) << text;
    EXPECT_TRUE(version.error().starts_with("version invalide « ")) << version.error();
  }
}

}  // namespace
