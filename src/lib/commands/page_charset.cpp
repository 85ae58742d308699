/*
 * Turns the bytes of a web page into UTF-8 text. decode_page drops a leading UTF-8 byte-order mark
 * and decodes the rest as UTF-8; otherwise it takes the charset label from the Content-Type
 * header's parameter, else, when the header names no known label, from a meta tag in the first
 * 1024 bytes. A label maps to UTF-8 or windows-1252, and no label or an unknown one falls back to
 * lossy_utf8. The meta scan skips comments and reads each meta tag's attributes one at a time
 * through next_attribute.
 */
#include "commands/page_charset.hpp"

#include <algorithm>
#include <array>

#include "commands/utf8.hpp"

namespace qv::commands {
namespace {

// Only this many leading bytes of the body are searched for a meta charset; a tag that starts
// inside them is read only up to this limit.
constexpr std::size_t kPrescanBytes = 1024;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Lowers ASCII letters only, so the result never depends on the process's locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The HTML space characters; vertical tab is not one of them.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The code points windows-1252 gives the bytes 0x80 to 0x9F; the rest of the range is Latin-1's.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// No byte fails: 0x80 to 0x9F go through the table, and each byte from 0xA0 up becomes the code
// point of its own value.
std::string from_windows_1252(std::string_view bytes) {
  std::string text;
  // Leaves extra room for some multi-byte sequences; the string still grows when the text needs
  // more.
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      append_utf8(text, byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte});
    }
  }
  return text;
}

// The value after "charset" in a meta content attribute, as a browser extracts it: the
// first "charset" followed by "=", its value quoted or up to a space or a semicolon.
std::optional<std::string> charset_from_content(std::string_view content) {
  // The search runs on a lowered copy, but the value is cut from the original so its case is kept;
  // lowering keeps every length, so the indexes match.
  const std::string text = lowered(content);
  for (std::size_t at = text.find("charset"); at != std::string::npos; at = text.find("charset", at)) {
    std::size_t i = at + 7;
    while (i < text.size() && is_space(text[i])) ++i;
    // No '=' after this "charset": the search resumes where the spaces end, so "charset;
    // charset=utf-8" finds the second one and gives "utf-8".
    if (i >= text.size() || text[i] != '=') {
      at = i;
      continue;
    }
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '"' || text[i] == '\'') {
      const std::size_t end = text.find(text[i], i + 1);
      // An unclosed quote gives no charset.
      if (end == std::string::npos) return std::nullopt;
      return std::string(content.substr(i + 1, end - i - 1));
    }
    // Unquoted, the value runs to a space, ';' or the end: "text/html; charset=UTF-8; x" gives
    // "UTF-8".
    std::size_t end = i;
    while (end < text.size() && !is_space(text[end]) && text[end] != ';') ++end;
    return std::string(content.substr(i, end - i));
  }
  return std::nullopt;
}

// Reads the attributes of one tag from `at` (just past its name) to its '>', moving `at` past it.
struct Attribute {
  std::string name;
  std::string value;
};

// Gives nothing at '>' or the end of the text, which ends the caller's loop. A name is lowered and
// stops at a space, '=', '>' or a '/' after its first byte.
std::optional<Attribute> next_attribute(std::string_view text, std::size_t& at) {
  while (at < text.size() && (is_space(text[at]) || text[at] == '/')) ++at;
  if (at >= text.size() || text[at] == '>') return std::nullopt;
  Attribute attribute;
  while (at < text.size() && !is_space(text[at]) && text[at] != '=' && text[at] != '>' &&
         !(text[at] == '/' && !attribute.name.empty()))
    attribute.name.push_back(lower(text[at++]));
  while (at < text.size() && is_space(text[at])) ++at;
  // An attribute without '=' keeps an empty value.
  if (at >= text.size() || text[at] != '=') return attribute;
  ++at;
  while (at < text.size() && is_space(text[at])) ++at;
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
    const char quote = text[at++];
    const std::size_t end = text.find(quote, at);
    // An unclosed quote consumes the rest of the text and ends the tag without this attribute.
    if (end == std::string_view::npos) {
      at = text.size();
      return std::nullopt;
    }
    attribute.value = std::string(text.substr(at, end - at));
    at = end + 1;
  } else {
    while (at < text.size() && !is_space(text[at]) && text[at] != '>') attribute.value.push_back(text[at++]);
  }
  return attribute;
}

}  // namespace

// Trims HTML spaces and lowers ASCII letters, then matches each charset's fixed list; ASCII and
// Latin-1 labels are read as windows-1252.
std::optional<PageCharset> charset_for_label(std::string_view label) {
  const std::string name = lowered(trimmed(label));
  static constexpr std::string_view kUtf8Labels[] = {
      "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8",
  };
  static constexpr std::string_view kWindows1252Labels[] = {
      "windows-1252", "x-cp1252",   "cp1252",   "iso-8859-1", "iso8859-1",        "iso88591",
      "iso_8859-1",   "iso_8859-1:1987", "latin1", "l1",      "cp819",            "ibm819",
      "iso-ir-100",   "csisolatin1", "us-ascii", "ascii",     "ansi_x3.4-1968",   "iso-ir-6",
  };
  if (std::ranges::find(kUtf8Labels, name) != std::end(kUtf8Labels)) return PageCharset::utf8;
  if (std::ranges::find(kWindows1252Labels, name) != std::end(kWindows1252Labels)) return PageCharset::windows_1252;
  return std::nullopt;
}

// Walks the ';'-separated parameters after the media type and gives the first whose trimmed,
// lowered name is "charset", with one pair of enclosing double quotes dropped: "text/html;
// Charset=\"UTF-8\"" gives UTF-8.
std::optional<std::string> charset_parameter(std::string_view content_type) {
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = content_type.find(';', at + 1);
    const std::string_view parameter =
        trimmed(content_type.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && lowered(trimmed(parameter.substr(0, equals))) == "charset") {
      std::string_view value = trimmed(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    at = next;
  }
  return std::nullopt;
}

std::optional<std::string> meta_charset_label(std::string_view body) {
  const std::string_view text = body.substr(0, std::min(body.size(), kPrescanBytes));
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) break;
    // A comment is skipped whole, and an unclosed one ends the scan.
    if (text.substr(open, 4) == "<!--") {
      const std::size_t close = text.find("-->", open + 2);  // "<!-->" closes itself
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    // The name must be "meta" in any case followed by a space or '/', so "<metadata" is not a meta
    // tag.
    const bool meta = lowered(text.substr(open + 1, 4)) == "meta" && open + 5 < text.size() &&
                      (is_space(text[open + 5]) || text[open + 5] == '/');
    // Any other '<' resumes the search just after it.
    at = open + 1;
    if (!meta) continue;
    at = open + 5;
    bool content_type = false;
    std::optional<std::string> declared;
    std::optional<std::string> from_content;
    // Only the first charset and the first content attribute of a tag count.
    while (auto attribute = next_attribute(text, at)) {
      if (attribute->name == "http-equiv" && lowered(attribute->value) == "content-type") content_type = true;
      if (attribute->name == "charset" && !declared) declared = std::string(trimmed(attribute->value));
      if (attribute->name == "content" && !from_content) from_content = charset_from_content(attribute->value);
    }
    // A charset attribute wins over content; content counts only with http-equiv content-type, and
    // a tag giving neither lets the scan go on where its attributes ended.
    if (declared) return declared;
    if (content_type && from_content) return from_content;
  }
  return std::nullopt;
}

std::string decode_page(std::string_view body, std::optional<std::string_view> content_type) {
  // A byte-order mark wins over both the header and any meta tag.
  if (body.starts_with(kUtf8Mark)) return lossy_utf8(body.substr(kUtf8Mark.size()));
  std::optional<PageCharset> charset;
  if (content_type) {
    if (const auto label = charset_parameter(*content_type)) charset = charset_for_label(*label);
  }
  if (!charset) {
    if (const auto label = meta_charset_label(body)) charset = charset_for_label(*label);
  }
  if (charset == PageCharset::windows_1252) return from_windows_1252(body);
  // No label, an unknown label or a UTF-8 label all reach lossy_utf8.
  return lossy_utf8(body);
}

}  // namespace qv::commands
