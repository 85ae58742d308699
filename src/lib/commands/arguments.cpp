#include "commands/arguments.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace qv::commands {
namespace {

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += detail;
  return text;
}

// A float as the page is told about it: the shortest digits that read back as the same
// value, laid out without exponent, and with ".0" when it has no decimals
// (1.2345678901234568e20 is "123456789012345680000.0", 1e-7 is "0.0000001").
std::string float_text(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc()) return std::to_string(value);
  // "-d.ddde±x": the sign, the digits without their point, and the power of ten of the first.
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  std::string sign(text.starts_with('-') ? "-" : "");
  std::string digits;
  for (char c : text.substr(sign.size(), e - sign.size())) {
    if (c != '.') digits += c;
  }
  const auto count = static_cast<int>(digits.size());
  if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  if (exponent + 1 >= count) return sign + digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0') + ".0";
  digits.insert(static_cast<std::size_t>(exponent + 1), ".");
  return sign + digits;
}

// The words after "invalid type: " for a value that is not a string.
std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::string:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unit value";
}

}  // namespace

Result<std::string> read_string_argument(const framework::Payload& payload, std::string_view command,
                                         std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&payload);
  if (!json) {
    return failure(argument_error(command, key,
                                  "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                      " but the IPC call used a bytes payload"));
  }
  auto member = json->is_object() ? json->find(key) : json->end();
  if (!json->is_object() || member == json->end()) {
    return failure(
        argument_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (!member->is_string()) {
    return failure(argument_error(command, key, "invalid type: " + describe_value(*member) + ", expected a string"));
  }
  return member->get<std::string>();
}

}  // namespace qv::commands
