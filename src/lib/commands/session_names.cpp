#include "commands/session_names.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "commands/utf8.hpp"

namespace qv::commands {
namespace {

constexpr std::size_t kShortestName = 6;
constexpr std::size_t kLongestName = 120;

bool allowed_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

using Range = std::pair<char32_t, char32_t>;

// Combining marks that extend the character before them: the common blocks of them.
constexpr std::array<Range, 22> kCombining{{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200C}, {0x20D0, 0x20F0}, {0x302A, 0x302F}, {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
}};

// Characters that do not print: controls, format characters, separators other than the
// plain blank, private use and noncharacters.
constexpr std::array<Range, 24> kNotPrinting{{
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
    {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200B}, {0x200D, 0x200F},
    {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000}, {0xD800, 0xDFFF}, {0xE000, 0xF8FF},
    {0xFDD0, 0xFDEF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xF0000, 0x10FFFF}, {0xE0001, 0xE0001},
}};

template <std::size_t N>
bool in_ranges(char32_t c, const std::array<Range, N>& ranges) {
  for (const auto& [low, high] : ranges) {
    if (c >= low && c <= high) return true;
  }
  return false;
}

// Decodes one character of valid UTF-8 and moves past it.
char32_t next_character(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte alone picks the length and continuation bytes are not checked, so the caller
  // must pass text already made valid, as quoted_name does.
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  text.remove_prefix(length);
  return c;
}

}  // namespace

bool is_valid_session_name(std::string_view name) {
  for (char c : name) {
    if (!allowed_character(c)) return false;
  }
  // For example, "a.json" is exactly six characters and passes, ".json" is too short, ".x.json"
  // starts with a dot, and "a..b.json" holds "..". The loop above already rules out slashes.
  return name.size() >= kShortestName && !name.starts_with('.') && name.size() <= kLongestName &&
         name.ends_with(".json") && name.find("..") == std::string_view::npos;
}

std::string quoted_name(std::string_view name) {
  const std::string valid = lossy_utf8(name);
  std::string_view rest = valid;
  std::string quoted = "\"";
  while (!rest.empty()) {
    const std::string_view before = rest;
    const char32_t c = next_character(rest);
    switch (c) {
      case U'"': quoted += "\\\""; continue;
      case U'\\': quoted += "\\\\"; continue;
      case U'\t': quoted += "\\t"; continue;
      case U'\n': quoted += "\\n"; continue;
      case U'\r': quoted += "\\r"; continue;
      case U'\0': quoted += "\\0"; continue;
      default: break;
    }
    if (in_ranges(c, kCombining) || in_ranges(c, kNotPrinting)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      // Any other character is copied as its UTF-8 bytes: the slice between where this step began
      // and where next_character left off.
      quoted.append(before.substr(0, before.size() - rest.size()));
    }
  }
  quoted += '"';
  return quoted;
}

std::string session_name_refusal(std::string_view name) { return "Nom de fichier refusé : " + quoted_name(name); }

}  // namespace qv::commands
