// The JSON reader against nlohmann::json on the same text: both accept or both refuse,
// and what both accept reads as equal values. Where the rules differ on purpose the
// reader must refuse: a byte-order mark, a NUL byte (nlohmann stops reading there), and
// nesting past the depth limit. The check-only pass agrees with the full one, and what
// the reader accepts is written back into a text that reads as the same value.
#include <nlohmann/json.hpp>

#include "check.hpp"
#include "commands/json_rules.hpp"
#include "context/utf8.hpp"

namespace {

// The deepest nesting of arrays and objects outside strings.
int nesting(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = qv::fuzz::text_of(data, size);
  const auto ours = qv::commands::parse_json(text);
  QV_FUZZ_CHECK(qv::commands::is_json_document(text) == ours.has_value());
  if (ours) {
    const auto again = qv::commands::parse_json(qv::commands::write_json(*ours));
    QV_FUZZ_CHECK(again && *again == *ours);
  }

  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos ||
      nesting(text) > qv::commands::json_depth_limit) {
    QV_FUZZ_CHECK(!ours);
    return 0;
  }
  if (!qv::context::is_valid_utf8(text)) return 0;
  const auto theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  QV_FUZZ_CHECK(ours.has_value() == !theirs.is_discarded());
  if (ours) QV_FUZZ_CHECK(*ours == theirs);
  return 0;
}
