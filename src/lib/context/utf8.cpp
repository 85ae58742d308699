/*
 * Validates, repairs and encodes UTF-8. is_valid_utf8 and lossy_utf8 both walk the bytes with
 * next_sequence, which reads one sequence from its lead byte and the allowed range of its first
 * continuation byte. is_valid_utf8 also jumps over ASCII runs with skip_ascii and stops at the
 * first malformed sequence. lossy_utf8 copies each valid sequence and writes one U+FFFD for each
 * malformed stretch. append_utf8 works the other way and encodes a single code point.
 */
#include "context/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace qv::context {
namespace {

struct Sequence {
  std::size_t length;  // of the well-formed sequence, or of the malformed stretch to replace
  bool valid;
};

// Reads one sequence at `at`. A malformed one reaches as far as its bytes could still
// have begun a valid sequence, so that it is replaced by a single U+FFFD.
Sequence next_sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, true};
  std::size_t needed = 0;
  // Bounds for the first continuation byte only. The special leads narrow them to refuse overlong
  // forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead == 0xE0) {
    needed = 2;
    low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    needed = 2;
  } else if (lead == 0xED) {
    needed = 2;
    high = 0x9F;
  } else if (lead == 0xF0) {
    needed = 3;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    needed = 3;
  } else if (lead == 0xF4) {
    needed = 3;
    high = 0x8F;
  } else {
    // Bytes 80–C1 and F5–FF never start a sequence, so each one is a malformed stretch of one
    // byte.
    return {1, false};
  }
  std::size_t length = 1;
  for (std::size_t continuation = 0; continuation < needed; ++continuation) {
    // The sequence is cut short by the end of input, so the stretch covers the lead and the
    // continuations read so far. For example, E2 82 at the end gives length 2 and one U+FFFD.
    if (at + length >= bytes.size()) return {length, false};
    const unsigned char next = byte(at + length);
    // The offending byte is left out of the stretch, so it is read again as the start of the next
    // sequence. For example, E0 80 gives length 1, then 80 alone gives another stretch.
    if (next < low || next > high) return {length, false};
    // Only the first continuation has a narrowed range; every later one takes the full 80–BF.
    low = 0x80;
    high = 0xBF;
    ++length;
  }
  return {length, true};
}

// Skips a run of ASCII eight bytes at a time; most of what we check is ASCII.
std::size_t skip_ascii(std::string_view bytes, std::size_t at) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  while (at + 8 <= bytes.size()) {
    std::uint64_t word = 0;
    // memcpy reads the word without needing alignment. Byte order does not matter, because the
    // mask tests the top bit of all eight bytes.
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & high_bits) != 0) break;
    at += 8;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = skip_ascii(bytes, 0);
  while (at < bytes.size()) {
    const Sequence sequence = next_sequence(bytes, at);
    if (!sequence.valid) return false;
    at = skip_ascii(bytes, at + sequence.length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  // This reserve is only a starting size: one bad byte turns into three output bytes, so the text
  // can grow past it.
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Sequence sequence = next_sequence(bytes, at);
    if (sequence.valid) {
      text.append(bytes.substr(at, sequence.length));
    } else {
      text.append("\xEF\xBF\xBD");
    }
    at += sequence.length;
  }
  return text;
}

void append_utf8(std::string& text, char32_t code_point) {
  // Out-of-range values and surrogates are swapped for U+FFFD before encoding, so the branches
  // below never produce ill-formed output.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = 0xFFFD;
  if (code_point < 0x80) {
    text.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace qv::context
