// Reading a window description from any JSON value: an answer or an error, never more.
#include <nlohmann/json.hpp>

#include "check.hpp"
#include "framework/window_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = qv::fuzz::text_of(data, size);
  const auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  const auto config = qv::framework::read_window_config(value);
  if (!config) QV_FUZZ_CHECK(!config.error().empty());
  // The same description reads the same way twice.
  const auto again = qv::framework::read_window_config(value);
  QV_FUZZ_CHECK(config.has_value() == again.has_value());
  if (config) QV_FUZZ_CHECK(config->label == again->label && config->url == again->url);
  return 0;
}
