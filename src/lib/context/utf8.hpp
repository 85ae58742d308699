#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::context {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement
// per maximal ill-formed part, as a browser decodes a page.
inline std::string to_valid_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
  while (at < bytes.size()) {
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++at;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      text += kReplacement;
      ++at;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && at + taken < bytes.size()) {
      const std::uint8_t next = byte(at + taken);
      const std::uint8_t min = taken == 1 ? low : std::uint8_t{0x80};
      const std::uint8_t max = taken == 1 ? high : std::uint8_t{0xBF};
      if (next < min || next > max) break;
      ++taken;
    }
    if (taken == length) {
      text.append(bytes.substr(at, length));
    } else {
      text += kReplacement;
    }
    at += taken;
  }
  return text;
}

}  // namespace qv::context
