#include "commands/json_rules.hpp"

#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "commands/utf8.hpp"

namespace qv::commands {
namespace {

enum class JsonError {
  eof_in_list,
  eof_in_object,
  eof_in_string,
  eof_in_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode_code_point,
  control_character,
  key_must_be_a_string,
  lone_leading_surrogate,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
  recursion_limit_exceeded,
};

std::string_view message(JsonError error) {
  switch (error) {
    case JsonError::eof_in_list: return "EOF while parsing a list";
    case JsonError::eof_in_object: return "EOF while parsing an object";
    case JsonError::eof_in_string: return "EOF while parsing a string";
    case JsonError::eof_in_value: return "EOF while parsing a value";
    case JsonError::expected_colon: return "expected `:`";
    case JsonError::expected_list_comma_or_end: return "expected `,` or `]`";
    case JsonError::expected_object_comma_or_end: return "expected `,` or `}`";
    case JsonError::expected_ident: return "expected ident";
    case JsonError::expected_value: return "expected value";
    case JsonError::invalid_escape: return "invalid escape";
    case JsonError::invalid_number: return "invalid number";
    case JsonError::number_out_of_range: return "number out of range";
    case JsonError::invalid_unicode_code_point: return "invalid unicode code point";
    case JsonError::control_character: return "control character (\\u0000-\\u001F) found while parsing a string";
    case JsonError::key_must_be_a_string: return "key must be a string";
    case JsonError::lone_leading_surrogate: return "lone leading surrogate in hex escape";
    case JsonError::trailing_comma: return "trailing comma";
    case JsonError::trailing_characters: return "trailing characters";
    case JsonError::unexpected_end_of_hex_escape: return "unexpected end of hex escape";
    case JsonError::recursion_limit_exceeded: return "recursion limit exceeded";
  }
  return "invalid JSON";
}

bool is_digit(int byte) { return byte >= '0' && byte <= '9'; }

// The bytes that end a run of plain text inside a string: the quote, the backslash and
// the control characters.
constexpr std::array<bool, 256> kEndsPlainText = [] {
  std::array<bool, 256> ends{};
  for (int byte = 0; byte < 0x20; ++byte) ends[static_cast<std::size_t>(byte)] = true;
  ends['"'] = ends['\\'] = true;
  return ends;
}();

int hex_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Reads a decimal number text whatever the process's locale (the desktop may have set
// a French one, whose decimal separator is a comma). Infinite when it overflows.
double decimal_value(std::string_view number) {
#if defined(__cpp_lib_to_chars)
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc()) return value;
#endif
  // Out of range: tell an overflow from an underflow, which reads as zero or a tiny value.
  // (A library without from_chars for doubles, as the fuzz build's, reads every number here.)
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string copy(number);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

// One pass over the text. Without a value to fill nothing is allocated: the text is
// only checked, under exactly the same rules and with the same error. A reader that
// never builds (kBuild false) is compiled without the building code, as a data file's
// check runs on every save and load.
template <bool kBuild>
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool read_document(nlohmann::json* value) {
    if (!read_value(value)) return false;
    if (skip_whitespace() >= 0) return fail_at_peek(JsonError::trailing_characters);
    return true;
  }

  std::string error_text() const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at < error_index_; ++at) {
      if (text_[at] == '\n') {
        ++line;
        line_start = at + 1;
      }
    }
    return std::string(message(error_)) + " at line " + std::to_string(line) + " column " +
           std::to_string(error_index_ - line_start);
  }

 private:
  static constexpr bool building(const void* target) { return kBuild && target != nullptr; }

  bool at_end() const { return index_ >= text_.size(); }
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(text_[index_]); }

  // An error found after consuming a byte counts up to the reading position; one found
  // while only looking at the next byte counts that byte too.
  bool fail_here(JsonError error) {
    error_ = error;
    error_index_ = index_;
    return false;
  }
  bool fail_at_peek(JsonError error) {
    error_ = error;
    error_index_ = std::min(text_.size(), index_ + 1);
    return false;
  }

  int skip_whitespace() {
    for (;;) {
      const int byte = peek();
      if (byte == ' ' || byte == '\n' || byte == '\t' || byte == '\r') {
        ++index_;
      } else {
        return byte;
      }
    }
  }

  bool read_value(nlohmann::json* value) {
    const int byte = skip_whitespace();
    switch (byte) {
      case -1: return fail_at_peek(JsonError::eof_in_value);
      case 'n': return read_ident("ull", value, nullptr);
      case 't': return read_ident("rue", value, true);
      case 'f': return read_ident("alse", value, false);
      case '-': ++index_; return read_number(false, value);
      case '"': {
        ++index_;
        std::string* text = nullptr;
        if (building(value)) text = &(*value = nlohmann::json::string_t()).template get_ref<nlohmann::json::string_t&>();
        return read_string(text);
      }
      case '[':
      case '{': {
        if (--remaining_depth_ == 0) return fail_at_peek(JsonError::recursion_limit_exceeded);
        ++index_;
        const bool read = byte == '[' ? read_array(value) : read_object(value);
        ++remaining_depth_;
        return read;
      }
      default:
        if (is_digit(byte)) return read_number(true, value);
        return fail_at_peek(JsonError::expected_value);
    }
  }

  bool read_ident(std::string_view rest, nlohmann::json* value, nlohmann::json found) {
    ++index_;
    for (const char expected : rest) {
      if (at_end()) return fail_here(JsonError::eof_in_value);
      if (text_[index_++] != expected) return fail_here(JsonError::expected_ident);
    }
    if (building(value)) *value = std::move(found);
    return true;
  }

  bool read_array(nlohmann::json* value) {
    if (building(value)) *value = nlohmann::json::array();
    for (bool first = true;; first = false) {
      int byte = skip_whitespace();
      if (byte < 0) return fail_at_peek(JsonError::eof_in_list);
      if (byte == ']') break;
      if (!first) {
        if (byte != ',') return fail_at_peek(JsonError::expected_list_comma_or_end);
        ++index_;
        byte = skip_whitespace();
        if (byte == ']') return fail_at_peek(JsonError::trailing_comma);
        if (byte < 0) return fail_at_peek(JsonError::eof_in_value);
      }
      nlohmann::json* element = nullptr;
      if (building(value)) element = &value->emplace_back();
      if (!read_value(element)) return false;
    }
    ++index_;
    return true;
  }

  bool read_object(nlohmann::json* value) {
    if (building(value)) *value = nlohmann::json::object();
    std::string key;
    for (bool first = true;; first = false) {
      int byte = skip_whitespace();
      if (byte == '}') break;
      if (byte < 0) return fail_at_peek(JsonError::eof_in_object);
      if (!first) {
        if (byte != ',') return fail_at_peek(JsonError::expected_object_comma_or_end);
        ++index_;
        byte = skip_whitespace();
      }
      if (byte == '}') return fail_at_peek(JsonError::trailing_comma);
      if (byte < 0) return fail_at_peek(JsonError::eof_in_value);
      if (byte != '"') return fail_at_peek(JsonError::key_must_be_a_string);
      ++index_;
      key.clear();
      if (!read_string(building(value) ? &key : nullptr)) return false;

      byte = skip_whitespace();
      if (byte < 0) return fail_at_peek(JsonError::eof_in_object);
      if (byte != ':') return fail_at_peek(JsonError::expected_colon);
      ++index_;
      // Of a repeated key the last member wins.
      nlohmann::json* member = nullptr;
      if (building(value)) member = &(value->template get_ref<nlohmann::json::object_t&>()[key] = nullptr);
      if (!read_value(member)) return false;
    }
    ++index_;
    return true;
  }

  // Called after the opening quote. Bytes that are not UTF-8 are reported only at the
  // closing quote, so that an earlier escape error or the end of the text wins.
  bool read_string(std::string* text) {
    bool well_formed = true;
    std::size_t start = index_;
    for (;;) {
      unsigned char seen = 0;
      while (!at_end()) {
        const auto byte = static_cast<unsigned char>(text_[index_]);
        if (kEndsPlainText[byte]) break;
        seen |= byte;
        ++index_;
      }
      if (at_end()) return fail_here(JsonError::eof_in_string);
      const std::string_view run = text_.substr(start, index_ - start);
      if (seen & 0x80) well_formed = well_formed && is_valid_utf8(run);
      const char byte = text_[index_++];
      if (byte != '"' && byte != '\\') return fail_here(JsonError::control_character);
      if (building(text)) text->append(run);
      if (byte == '"') return well_formed || fail_here(JsonError::invalid_unicode_code_point);
      if (!read_escape(text)) return false;
      start = index_;
    }
  }

  bool read_escape(std::string* text) {
    if (at_end()) return fail_here(JsonError::eof_in_string);
    const char byte = text_[index_++];
    char plain = 0;
    switch (byte) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': return read_unicode_escape(text);
      default: return fail_here(JsonError::invalid_escape);
    }
    if (building(text)) text->push_back(plain);
    return true;
  }

  bool read_hex_escape(std::uint32_t& unit) {
    if (text_.size() - index_ < 4) {
      index_ = text_.size();
      return fail_here(JsonError::eof_in_string);
    }
    unit = 0;
    for (int digit = 0; digit < 4; ++digit) {
      const int nibble = hex_value(static_cast<unsigned char>(text_[index_++]));
      if (nibble < 0) return fail_here(JsonError::invalid_escape);
      unit = (unit << 4) | static_cast<std::uint32_t>(nibble);
    }
    return true;
  }

  // Called after "\u". A character beyond the basic plane comes as two escapes, a
  // leading and a trailing surrogate; either one alone is an error.
  bool read_unicode_escape(std::string* text) {
    std::uint32_t unit = 0;
    if (!read_hex_escape(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_here(JsonError::lone_leading_surrogate);
    if (unit < 0xD800 || unit > 0xDBFF) {
      if (building(text)) append_utf8(*text, unit);
      return true;
    }
    for (const char expected : {'\\', 'u'}) {
      if (at_end()) return fail_here(JsonError::eof_in_string);
      if (text_[index_++] != expected) return fail_here(JsonError::unexpected_end_of_hex_escape);
    }
    std::uint32_t trailing = 0;
    if (!read_hex_escape(trailing)) return false;
    if (trailing < 0xDC00 || trailing > 0xDFFF) return fail_here(JsonError::lone_leading_surrogate);
    if (building(text)) append_utf8(*text, 0x10000 + ((unit - 0xD800) << 10) + (trailing - 0xDC00));
    return true;
  }

  // Called at the first digit, after any minus sign. Integers stay exact as long as they
  // fit in 64 bits; everything else is a double, and one that overflows is an error.
  bool read_number(bool positive, nlohmann::json* value) {
    const std::size_t start = positive ? index_ : index_ - 1;
    if (at_end()) return fail_here(JsonError::eof_in_value);
    const char first = text_[index_++];
    std::uint64_t significand = 0;
    bool overflowed = false;
    bool nonzero = first != '0';
    std::size_t integer_digits = 1;
    if (first == '0') {
      if (is_digit(peek())) return fail_at_peek(JsonError::invalid_number);
    } else if (is_digit(first)) {
      significand = static_cast<std::uint64_t>(first - '0');
      while (is_digit(peek())) {
        const auto digit = static_cast<std::uint64_t>(text_[index_++] - '0');
        ++integer_digits;
        // A check needs only the count of digits, never the value.
        if constexpr (kBuild) {
          if (overflowed || significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            overflowed = true;
          } else {
            significand = significand * 10 + digit;
          }
        }
      }
      // Past 19 digits a check treats the integer as a double, which may overflow.
      if constexpr (!kBuild) overflowed = integer_digits > 19;
    } else {
      return fail_here(JsonError::invalid_number);
    }

    bool integral = true;
    bool has_exponent = false;
    if (peek() == '.') {
      ++index_;
      integral = false;
      if (!is_digit(peek())) return fail_at_peek(at_end() ? JsonError::eof_in_value : JsonError::invalid_number);
      while (is_digit(peek())) nonzero = text_[index_++] != '0' || nonzero;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++index_;
      integral = false;
      has_exponent = true;
      bool positive_exponent = true;
      if (peek() == '+' || peek() == '-') positive_exponent = text_[index_++] == '+';
      if (at_end()) return fail_here(JsonError::eof_in_value);
      if (!is_digit(text_[index_++])) return fail_here(JsonError::invalid_number);
      std::int32_t exponent = text_[index_ - 1] - '0';
      while (is_digit(peek())) {
        const int digit = text_[index_++] - '0';
        if (exponent > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
          // An exponent past 32 bits: infinity unless the value is zero or shrinks.
          if (nonzero && positive_exponent) return fail_here(JsonError::number_out_of_range);
          while (is_digit(peek())) ++index_;
          if (building(value)) *value = positive ? 0.0 : -0.0;
          return true;
        }
        exponent = exponent * 10 + digit;
      }
    }

    if (integral && !overflowed) {
      if (!building(value)) return true;
      if (positive) {
        *value = significand;
      } else if (significand == 0) {
        *value = -0.0;
      } else if (significand <= std::uint64_t{1} << 63) {
        *value = static_cast<std::int64_t>(0 - significand);
      } else {
        *value = -static_cast<double>(significand);
      }
      return true;
    }
    // Without an exponent, fewer than 309 integer digits cannot overflow a double.
    if (!building(value) && !has_exponent && integer_digits <= 308) return true;
    const double number = decimal_value(text_.substr(start, index_ - start));
    if (std::isinf(number)) return fail_here(JsonError::number_out_of_range);
    if (building(value)) *value = number;
    return true;
  }

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = json_depth_limit + 1;
  JsonError error_ = JsonError::expected_value;
  std::size_t error_index_ = 0;
};

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text) {
  nlohmann::json value;
  JsonReader<true> reader(text);
  if (!reader.read_document(&value)) return failure(reader.error_text());
  return value;
}

bool is_json_document(std::string_view text) {
  JsonReader<false> reader(text);
  return reader.read_document(nullptr);
}

std::string write_json(const nlohmann::json& value) {
  // Replacing rather than throwing: a tree built by hand may hold text that is not UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::commands
