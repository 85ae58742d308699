/*
 * Tests the JSON reader and writer through tables. Every accepted text must parse, be written back
 * compact with object keys in byte order, count as a document, and reparse from its written form
 * to an equal tree. Every rejected text must fail with the exact reader message ending in a line
 * and column, and must not count as a document. The nested helpers build texts at and just beyond
 * the depth limit.
 */
#include "commands/json_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::commands::is_json_document;
using qv::commands::parse_json;
using qv::commands::write_json;

// nested_arrays(3) gives "[[[]]]"; the depth is the number of opening brackets.
std::string nested_arrays(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// nested_objects(2) gives {"a":{"a":0}}; each level adds five characters before the final 0.
std::string nested_objects(int depth) {
  std::string text;
  for (int level = 0; level < depth; ++level) text += "{\"a\":";
  text += "0";
  return text + std::string(static_cast<std::size_t>(depth), '}');
}

// One accepted text and the exact compact form write_json must produce for it.
struct Accepted {
  std::string text;
  std::string written;
};

// Each text is one document; the second column is how it is written back.
TEST(JsonRules, AcceptedDocumentsAreWrittenBackCompactAndInKeyOrder) {
  // The rows pin down several rules. Duplicate keys keep the last value, and keys sort by bytes,
  // so "Z" precedes "z", which precedes "é". Integers stay exact up to the unsigned and signed
  // 64-bit limits and become floating beyond them. Fractional and exponent values, and -0, are
  // written with a decimal point, and underflow gives 0.0 or -0.0. "\/" is written as "/", and
  // depth 127 is accepted.
  const Accepted cases[] = {
      {"null", "null"},
      {"42", "42"},
      {"true", "true"},
      {"false", "false"},
      {"\"\"", "\"\""},
      {" \t\r\n[1, 2 ,\n3]\r\n", "[1,2,3]"},
      {"{ }", "{}"},
      {"[ ]", "[]"},
      {R"({"b":1,"a":2,"a":3})", R"({"a":3,"b":1})"},
      {R"({"\u00e9":1,"z":2,"Z":3})", "{\"Z\":3,\"z\":2,\"\xC3\xA9\":1}"},
      {R"({"outer":{"y":[{"d":1,"c":2}],"x":null}})", R"({"outer":{"x":null,"y":[{"c":2,"d":1}]}})"},
      {"-0", "-0.0"},
      {"0", "0"},
      {"-12", "-12"},
      {"1.5e3", "1500.0"},
      {"2.50", "2.5"},
      {"0.1", "0.1"},
      {"1E-2", "0.01"},
      {"1e-400", "0.0"},
      {"0e99999999999", "0.0"},
      {"-1e-99999999999", "-0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {R"("a\/b\"c\\d")", R"("a/b\"c\\d")"},
      {R"("\u0000\u0007\b\f\n\r\t")", R"("\u0000\u0007\b\f\n\r\t")"},
      {R"("\u00e9\ud83d\ude00")", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\"\xC3\xA9t\xC3\xA9 \x7F\"", "\"\xC3\xA9t\xC3\xA9 \x7F\""},
      {nested_arrays(127), nested_arrays(127)},
      {nested_objects(127), nested_objects(127)},
  };
  // The trace shows the failing text, since these rows carry no names.
  for (const auto& [text, written] : cases) {
    SCOPED_TRACE(text);
    const auto value = parse_json(text);
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(write_json(*value), written);
    EXPECT_TRUE(is_json_document(text));
    // What is written reads back to the same tree.
    EXPECT_EQ(parse_json(written), value);
  }
}

// One rejected text and the full message expected from parse_json.
struct Rejected {
  std::string text;
  std::string error;
};

TEST(JsonRules, RejectedTextsGiveTheReadersMessageWithLineAndColumn) {
  const Rejected cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[\n1,\n2", "EOF while parsing a list at line 3 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\)", "EOF while parsing a string at line 1 column 2"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\ud800)", "EOF while parsing a string at line 1 column 7"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,2}", "expected `,` or `]` at line 1 column 5"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[tru e]", "expected ident at line 1 column 5"},
      {"x", "expected value at line 1 column 1"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"// note\n1", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"'a'", "expected value at line 1 column 1"},
      {"{\"a\":\n  }", "expected value at line 2 column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"2" + std::string(309, '0'), "number out of range at line 1 column 310"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\n}", "trailing characters at line 3 column 1"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {nested_arrays(128), "recursion limit exceeded at line 1 column 128"},
      {nested_objects(128), "recursion limit exceeded at line 1 column 636"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto value = parse_json(text);
    // The streamed message is evaluated only when the assertion fails, that is when a value was
    // parsed, so the dereference there shows what was wrongly accepted.
    ASSERT_FALSE(value.has_value()) << write_json(*value);
    EXPECT_EQ(value.error(), error);
    EXPECT_FALSE(is_json_document(text));
  }
}

}  // namespace
