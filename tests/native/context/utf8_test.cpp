/*
 * Checks the UTF-8 helpers. is_valid_utf8 accepts only well-formed text. lossy_utf8 copies valid
 * sequences and writes U+FFFD for each malformed stretch. append_utf8 encodes one code point at
 * the end of a string.
 */
#include "context/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

struct Bytes {
  std::string bytes;
  bool valid;
  std::string shown;  // each malformed stretch as one U+FFFD
};

TEST(Utf8, MalformedStretchesAreRejectedAndShownAsReplacementCharacters) {
  // The three-byte UTF-8 form of U+FFFD.
  const std::string replacement = "\xEF\xBF\xBD";
  // A truncated but well-begun sequence becomes a single replacement. A byte that no valid
  // sequence can continue from becomes one replacement on its own, so overlong forms, surrogates,
  // values past U+10FFFF and five-byte leads give one replacement per byte. A valid sequence after
  // a broken one, as in the é following E2 82, is kept.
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
    // Labels every failure with the input bytes of the case.
    SCOPED_TRACE(bytes);
    EXPECT_EQ(qv::context::is_valid_utf8(bytes), valid);
    EXPECT_EQ(qv::context::lossy_utf8(bytes), shown);
  }
}

// Each pair sits at the top or bottom of an encoding length: 0x7F and 0x80, 0x7FF and 0x800,
// 0xFFFF and 0x10000, and the last scalar 0x10FFFF. A surrogate or a value past that last scalar
// is written as U+FFFD. Starting from "x" shows that the encoding is appended rather than
// replacing the string.
TEST(Utf8, CodePointsAreWrittenAtEachLengthAndOnlyScalarValuesAsThemselves) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // a surrogate
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [code_point, bytes] : cases) {
    std::string text = "x";
    qv::context::append_utf8(text, code_point);
    EXPECT_EQ(text, "x" + bytes) << static_cast<unsigned>(code_point);
  }
}

}  // namespace
