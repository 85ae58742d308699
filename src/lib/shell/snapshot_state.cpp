/*
 * Turns raw path bytes into valid UTF-8 and finds the snapshot file beside the running executable,
 * whose path comes from /proc/self/exe. The text form of the snapshot path passes through
 * lossy_utf8, while the native form keeps the original bytes.
 */
#include "shell/snapshot_state.hpp"

#include <unistd.h>

#include <array>

namespace qv::shell {
namespace {

// U+FFFD in UTF-8, appended once for each bad stretch.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The allowed range of the second byte depends on the lead byte (no overlong forms,
    // no surrogates, nothing above U+10FFFF); later bytes are plain continuations.
    std::size_t length = 0;
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (in(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (in(lead, 0xE0, 0xEF)) {
      length = 3;
      if (lead == 0xE0) second_low = 0xA0;
      if (lead == 0xED) second_high = 0x9F;
    } else if (in(lead, 0xF0, 0xF4)) {
      length = 4;
      if (lead == 0xF0) second_low = 0x90;
      if (lead == 0xF4) second_high = 0x8F;
    }
    // valid counts the bytes so far that fit a well-formed sequence, and a lead with no length
    // (0x80 to 0xC1, 0xF5 and up) starts at 0; for example, E2 82 at the end of the input stops at
    // valid 2, short of 3, so both bytes become one U+FFFD.
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      auto next = static_cast<unsigned char>(bytes[i + valid]);
      bool ok = valid == 1 ? in(next, second_low, second_high) : in(next, 0x80, 0xBF);
      if (!ok) break;
      ++valid;
    }
    if (length != 0 && valid == length) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      // The longest start of a well-formed sequence counts as one bad stretch.
      text.append(kReplacement);
      // A lone bad lead advances one byte; ED A0 stops at valid 1 because A0 is above 0x9F, so
      // only ED is replaced and A0 is read next as its own byte.
      i += valid == 0 ? 1 : valid;
    }
  }
  return text;
}

// Example: "/opt/qv/app" is cut after the '/' at index 7, giving "/opt/qv/" plus "snapshot.json";
// a name without '/' gives the bare relative name.
std::string snapshot_path_for(const std::optional<std::string>& executable_path) {
  constexpr std::string_view kName = "snapshot.json";
  if (!executable_path) return std::string(kName);
  auto slash = executable_path->rfind('/');
  if (slash == std::string::npos) return std::string(kName);
  return lossy_utf8(std::string_view(*executable_path).substr(0, slash + 1)) + std::string(kName);
}

std::filesystem::path snapshot_native_path_for(const std::optional<std::string>& executable_path) {
  constexpr std::string_view kName = "snapshot.json";
  if (!executable_path) return std::string(kName);
  auto slash = executable_path->rfind('/');
  if (slash == std::string::npos) return std::string(kName);
  return executable_path->substr(0, slash + 1) + std::string(kName);
}

std::optional<std::string> current_executable_path() {
  std::array<char, 4096> buffer{};
  // readlink adds no terminating zero and answers the length; a result that fills the whole buffer
  // may be truncated, so it counts as unknown, like an error.
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace qv::shell
