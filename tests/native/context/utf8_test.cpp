#include "context/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Bytes {
  std::string bytes;
  bool valid;
  std::string shown;  // each malformed stretch as one U+FFFD
};

TEST(Utf8, MalformedStretchesAreRejectedAndShownAsReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  const Bytes cases[] = {
      {"", true, ""},
      {"stock.json", true, "stock.json"},
      {"Donn\xC3\xA9" "es \xF0\x9F\x8F\x8D", true, "Donn\xC3\xA9" "es \xF0\x9F\x8F\x8D"},
      {"a\xFF" "b", false, "a" + replacement + "b"},
      {"caf\xC3", false, "caf" + replacement},
      {"\xF0\x9F\x8F", false, replacement},                            // cut short: one stretch
      {"\xE2\x82" "x", false, replacement + "x"},                       // cut short before ASCII
      {"\xE2\x82\xC3\xA9", false, replacement + "\xC3\xA9"},        // cut short before a sequence
      {"\xC0\xAF", false, replacement + replacement},                  // overlong form
      {"\xE0\x80\x80", false, replacement + replacement + replacement},
      {"\xED\xA0\x80", false, replacement + replacement + replacement},  // a surrogate
      {"\xF4\x90\x80\x80", false, replacement + replacement + replacement + replacement},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false, replacement + replacement + replacement + replacement + replacement},
      {std::string(20, 'x') + "\x80", false, std::string(20, 'x') + replacement},  // past the ASCII fast path
  };
  for (const auto& [bytes, valid, shown] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(qv::context::is_valid_utf8(bytes), valid);
    EXPECT_EQ(qv::context::lossy_utf8(bytes), shown);
  }
}

}  // namespace
