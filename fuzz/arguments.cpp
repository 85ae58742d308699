// Reading the page's arguments, as the channel hands them over: any JSON value (or a byte
// body) for any command and key. A text member is read as it is; anything else gives the
// argument error, whose float is written so that it reads back as the same double.
#include <charconv>
#include <cstdlib>
#include <locale.h>

#include <nlohmann/json.hpp>

#include "check.hpp"
#include "commands/arguments.hpp"

namespace {

double read_back(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = qv::fuzz::text_of(data, size);
  // A leading NUL stands for a byte body, as the page sends an ArrayBuffer.
  if (text.starts_with('\0')) {
    const qv::framework::Payload body(qv::framework::Bytes(data + 1, data + size));
    QV_FUZZ_CHECK(!qv::commands::read_string_argument(body, "save_stock", "content"));
    return 0;
  }
  const auto args = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (args.is_discarded()) return 0;
  const qv::framework::Payload payload(args);
  for (const char* key : {"content", "path", "defaultName", "url", "p"}) {
    const auto read = qv::commands::read_string_argument(payload, "save_json_file", key);
    const bool is_text = args.is_object() && args.contains(key) && args[key].is_string();
    QV_FUZZ_CHECK(read.has_value() == is_text);
    if (is_text) {
      QV_FUZZ_CHECK(*read == args[key].get<std::string>());
    } else if (args.is_object() && args.contains(key) && args[key].is_number_float()) {
      const std::string& error = read.error();
      const std::size_t start = error.find("floating point `");
      QV_FUZZ_CHECK(start != std::string::npos);
      const std::size_t first = start + std::string_view("floating point `").size();
      const std::string number = error.substr(first, error.find('`', first) - first);
      QV_FUZZ_CHECK(number.find_first_of("eE") == std::string::npos);
      const double value = args[key].get<double>();
      QV_FUZZ_CHECK(read_back(number) == value && std::signbit(read_back(number)) == std::signbit(value));
    }
  }
  return 0;
}
