// The UTF-8 check and the lossy decoder: the decoder changes exactly the texts the check
// refuses, always gives valid UTF-8, changes nothing the second time, and replaces the
// same stretches as nlohmann::json's writer does (one U+FFFD per maximal ill-formed part).
#include <nlohmann/json.hpp>

#include "check.hpp"
#include "context/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes = qv::fuzz::text_of(data, size);
  const bool valid = qv::context::is_valid_utf8(bytes);
  const std::string text = qv::context::lossy_utf8(bytes);
  QV_FUZZ_CHECK(valid == (text == bytes));
  QV_FUZZ_CHECK(qv::context::is_valid_utf8(text));
  QV_FUZZ_CHECK(qv::context::lossy_utf8(text) == text);

  // The writer escapes quotes, backslashes and control characters; leave those out.
  for (unsigned char byte : bytes) {
    if (byte < 0x20 || byte == '"' || byte == '\\') return 0;
  }
  const std::string written =
      nlohmann::json(std::string(bytes)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  QV_FUZZ_CHECK(written == "\"" + text + "\"");
  return 0;
}
