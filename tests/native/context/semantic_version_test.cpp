/*
 * Checks that parse_semantic_version reads exactly three unsigned 64-bit numbers with an optional
 * pre-release after '-' and optional build metadata after '+', and rejects anything else with an
 * error that begins "version invalide «". Also checks that compare_semantic_versions returns a
 * negative, zero or positive value that follows version precedence.
 */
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
  // Hyphens may appear inside a pre-release identifier, build identifiers may have leading zeros
  // ("007"), and the largest 64-bit value is accepted as a number.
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
  // Refused inputs: the wrong number of parts, a prefix or leading space, leading zeros in numbers
  // or numeric pre-release identifiers ("04", "01"), empty identifiers ("rc..1", "a..b"), an empty
  // part after '-' or '+', a non-ASCII character, and a value one past the 64-bit maximum.
  for (const char* text : {"", "4.1", "4.1.0.0", "v4.1.0", "04.1.0", "4.01.0", "4.1.-1", "4.1.0-", "4.1.0-rc..1",
                           "4.1.0-01", "4.1.0+", "4.1.0+a..b", "4.1.0-rc+é", "18446744073709551616.0.0", " 4.1.0"}) {
    const auto version = parse_semantic_version(text);
    ASSERT_FALSE(version) << text;
    EXPECT_TRUE(version.error().starts_with("version invalide « ")) << version.error();
  }
}

}  // namespace

// Numeric identifiers compare as numbers (beta.2 before beta.11) and sort before alphanumeric ones
// (alpha.1 before alpha.beta). A shorter identifier list comes first (alpha before alpha.1), and
// any pre-release comes before its release.
TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version comes before the next; build metadata does not count.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "4.0.9", "4.1.0", "4.1.1-rc.1", "4.1.1", "4.10.0"};
  // Each adjacent pair is checked in both directions, so the comparison must be antisymmetric as
  // well as ordered.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = qv::framework::parse_semantic_version(ordered[i]);
    const auto b = qv::framework::parse_semantic_version(ordered[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(qv::framework::compare_semantic_versions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(qv::framework::compare_semantic_versions(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(qv::framework::compare_semantic_versions(*qv::framework::parse_semantic_version("4.1.0+build.7"),
                                                     *qv::framework::parse_semantic_version("4.1.0")),
            0);
}
