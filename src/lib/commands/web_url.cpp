/*
 * Parses web addresses for the schemes that have a default port, following the browser rules, and
 * writes them back out. parse_web_url first cleans the raw text. A Parser then reads the scheme
 * and does one of three things: it returns a result holding the scheme alone, it resolves the text
 * against a base, or it reads the authority, path, query and fragment in that order into one
 * WebUrl. Hosts go through parse_host, which sends bracketed text to the IPv6 reader and
 * everything else through percent-decoding, ICU's UTS #46 mapping and, when the last label is
 * numeric, the IPv4 reader. Every part is stored already serialised, so href only joins the
 * pieces.
 */
#include "commands/web_url.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "commands/utf8.hpp"

namespace qv::commands {
namespace {

// Every delimiter of the grammar is ASCII, and every byte of a non-ASCII character is
// percent-encoded wherever it may appear, so the parser works on the UTF-8 bytes.

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Only meaningful for a character that passed is_ascii_hex; any other letter gives a value above
// 15.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

// The schemes listed here are the only ones the parser gives an authority; run returns a
// scheme-only result for any other.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The percent-encode sets, each adding to the one before it.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Bytes below 0x20 and above 0x7E are in every set, so DEL and each byte of a multi-byte UTF-8
// character are always escaped; the switch only adds printable ASCII characters.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return in_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      return in_set(c, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return in_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= ']') || c == '|';
  }
  return false;
}

// Appends c unchanged or as "%XX" in upper-case hex; the two UTF-8 bytes of "é", 0xC3 0xA9, become
// "%C3%A9".
void append_encoded(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_set(byte, set)) {
    out += c;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Decodes "%XX" only when both following characters are hex, so a "%4" at the end or "%zz" stays
// as written. The result may hold bytes that are not UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// --- IPv4 ---------------------------------------------------------------------------

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x").
// Values past 2^32 saturate: they fail the address either way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  // An empty part is no number, so "1..2" fails.
  if (text.empty()) return std::nullopt;
  int radix = 10;
  // A lone "0" stays decimal because the octal prefix needs a second character; "0x" alone leaves
  // nothing to read and gives 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
    if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The cap keeps the multiplication from overflowing on long digit strings, and the capped
    // value is still above every limit parse_ipv4 accepts.
    if (value > (1ULL << 40)) value = 1ULL << 40;
  }
  return value;
}

// Always returns at least one part; an empty text or a trailing dot gives an empty last part, so
// "a.b." gives "a", "b" and "".
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a host must be read as IPv4. One trailing dot is ignored, and then the last
// label counts if it is all decimal digits or parses as an octal or hex part. So "example.0x10" is
// true and is then refused by parse_ipv4 instead of being kept as a domain.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_on_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_on_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  // Each leading part takes its own byte from the top: part 0 goes to bits 24–31, part 1 to 16–23
  // and part 2 to 8–15.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 0xFF),
                static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                static_cast<unsigned>(address & 0xFF));
  return std::string(text);
}

// --- IPv6 ---------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  // Reads up to eight 16-bit pieces. compress records the piece index just after a "::", so that
  // the pieces read after it can be moved to the end. c() gives '\0' past the end, so looking
  // ahead never reads out of range.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  const auto c = [&](std::size_t i) -> char { return i < input.size() ? input[i] : '\0'; };
  const auto at_end = [&] { return at >= input.size(); };

  // A leading ":" must be "::"; it counts as piece 0, and compression starts at piece 1.
  if (c(at) == ':') {
    if (c(at + 1) != ':') return std::nullopt;
    at += 2;
    compress = ++piece;
  }
  while (!at_end()) {
    if (piece == 8) return std::nullopt;
    // This is the second colon of a "::" in the middle of the address, and a second "::" anywhere
    // fails the address.
    if (c(at) == ':') {
      if (compress) return std::nullopt;
      ++at;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    // At most four hex digits are taken; a fifth one is left for the checks below and fails them,
    // as in "12345::".
    while (length < 4 && !at_end() && is_ascii_hex(c(at))) {
      value = value * 0x10 + static_cast<std::uint32_t>(hex_value(c(at)));
      ++at;
      ++length;
    }
    // Digits followed by "." were the start of an embedded IPv4 address. The reader steps back
    // over them and reads them again as decimal. The IPv4 part needs two free pieces, hence piece
    // may be at most 6.
    if (c(at) == '.' && !at_end()) {
      if (length == 0) return std::nullopt;
      at -= length;
      if (piece > 6) return std::nullopt;
      std::size_t numbers_seen = 0;
      while (!at_end()) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (c(at) == '.' && numbers_seen < 4) {
            ++at;
          } else {
            return std::nullopt;
          }
        }
        // Each decimal part must start with a digit, may not have a leading zero ("01" fails) and
        // may not exceed 255. Two parts fill one piece, so "1.2" gives 0x0102.
        if (at_end() || !is_ascii_digit(c(at))) return std::nullopt;
        while (!at_end() && is_ascii_digit(c(at))) {
          const auto number = static_cast<std::uint32_t>(c(at) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // A single ":" after a piece must be followed by more text: "1:" fails, while the second colon
    // of "1::" is taken as compression on the next turn.
    if (c(at) == ':' && !at_end()) {
      ++at;
      if (at_end()) return std::nullopt;
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // Moves the pieces read after "::" to the end, last first. For "1::2", 1 is piece 0 and the "::"
  // sets compress to 2. Then 2 lands in piece 2, so swaps is 1 and pieces 2 and 7 trade places,
  // giving 1,0,0,0,0,0,0,2. Without "::", all eight pieces must have been read.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// best_length starts at 1, so a single zero piece is never shortened, and the strict ">" keeps the
// first of equally long runs.
std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }
  // At the run's start the piece before it has already written its ":", so only one more is
  // needed, except at piece 0, where both are written. ignore0 then skips the rest of the run. For
  // 1,0,0,0,0,0,0,2 this gives "[1::2]", and a run that reaches piece 7 ends the text in "::".
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char piece[8];
    std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(address[i]));
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// --- Domains --------------------------------------------------------------------------

bool is_forbidden_domain_code_point(unsigned char c) {
  // Applied to the ASCII result of the mapping, so any of these characters, ASCII controls or DEL
  // refuse the host.
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|': case '%':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

// UTS #46 processing as browsers use it for hosts: no hyphen checks, no DNS length
// checks, non-transitional, with the bidirectional and joiner rules.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  // Closes the ICU handle on every return path.
  struct Closer {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
  };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UIDNA, Closer> idna(
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
  if (U_FAILURE(status)) return std::nullopt;

  // A first guess at the output size. When ICU reports an overflow it also gives the length it
  // needs, and the call is repeated with exactly that much room.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    // The error bits of the first call are cleared, so that only the second call's bits are
    // checked.
    info = UIDNA_INFO_INITIALIZER;
    out.assign(static_cast<std::size_t>(length), '\0');
    length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &info, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  // These errors are accepted: empty or over-long labels, an over-long name and hyphen placement.
  // Any other error bit, such as a bidirectional or joiner violation, refuses the domain.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~kIgnored) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  // A domain that maps to nothing is refused.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view input) {
  // Only text inside brackets is IPv6; the brackets are stripped for the reader and written back
  // by the serialiser.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialise_ipv6(*address);
  }
  // Host bytes are percent-decoded before mapping, so "ex%61mple.com" becomes "example.com";
  // decoded bytes that are not UTF-8 are replaced with U+FFFD first.
  const std::string domain = lossy_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // A host whose last label is numeric is either IPv4 or nothing: parse_ipv4 normalises it or
  // refuses the whole address.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// --- Paths ----------------------------------------------------------------------------

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}
bool is_single_dot(std::string_view segment) { return segment == "." || equals_ignoring_case(segment, "%2e"); }
// Percent-encoded dots count in either case, so ".%2E" and "%2e%2e" are both "..".
bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") || equals_ignoring_case(segment, "%2e.") ||
         equals_ignoring_case(segment, "%2e%2e");
}

// Covers every byte up to and including the space; bytes of non-ASCII characters are above 0x7F
// and are kept.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// --- The parser ---------------------------------------------------------------------

class Parser {
 public:
  // `base`, when given, is an address with an authority that a relative text is read against.
  Parser(std::string_view input, const WebUrl* base) : input_(input), base_(base) {}

  // Text with no scheme is accepted only with a base. A scheme with no default port gives a result
  // with the scheme alone and has_authority false, whatever follows it.
  std::optional<WebUrl> run() {
    std::size_t at = 0;
    auto scheme = read_scheme(at);
    if (!scheme) {
      if (!base_) return std::nullopt;
      return relative(0);
    }
    url_.scheme = std::move(*scheme);
    if (!default_port(url_.scheme)) return url_;  // recognised by its scheme only
    url_.has_authority = true;
    // "https:x" against an https base is relative to it; any other scheme starts afresh.
    if (base_ && base_->scheme == url_.scheme) return relative(at);
    return authority_and_rest(at);
  }

 private:
  static bool is_slash(char c) { return c == '/' || c == '\\'; }
  static bool ends_authority(char c) { return c == '/' || c == '\\' || c == '?' || c == '#'; }

  // The lower-cased scheme and `at` past its ":", or nothing when the text does not start
  // with one (it is then relative).
  std::optional<std::string> read_scheme(std::size_t& at) const {
    // A scheme must start with a letter, so "1a:b" is read as relative text.
    if (input_.empty() || !is_ascii_alpha(input_[0])) return std::nullopt;
    std::string scheme;
    std::size_t end = 0;
    while (end < input_.size() && (is_ascii_alpha(input_[end]) || is_ascii_digit(input_[end]) ||
                                   input_[end] == '+' || input_[end] == '-' || input_[end] == '.')) {
      scheme += ascii_lower(input_[end++]);
    }
    // Without a ":" after the scheme characters the whole text is relative, as with "a/b".
    if (end >= input_.size() || input_[end] != ':') return std::nullopt;
    at = end + 1;
    return scheme;
  }

  // Any number of slashes and backslashes, then the authority, the path, the query and the fragment.
  std::optional<WebUrl> authority_and_rest(std::size_t at) {
    while (at < input_.size() && is_slash(input_[at])) ++at;
    if (!parse_authority(at)) return std::nullopt;
    if (url_.port == default_port(url_.scheme)) url_.port.reset();
    parse_path_query_fragment(at);
    return url_;
  }

  // What the text keeps of the base: two slashes start a new authority, one slash a new
  // path on the base's host, and anything else replaces the base's last path segment,
  // its query or its fragment.
  std::optional<WebUrl> relative(std::size_t at) {
    // Every outcome keeps the base's scheme; has_authority holds because only a base with an
    // authority gets here.
    url_.scheme = base_->scheme;
    url_.has_authority = true;
    const bool at_end = at >= input_.size();
    if (!at_end && is_slash(input_[at])) {
      // Two slashes of either kind start a new authority, and the base's host and credentials are
      // then not kept.
      if (at + 1 < input_.size() && is_slash(input_[at + 1])) return authority_and_rest(at);
      // With one slash, the base's host and credentials are kept and the path is built afresh from
      // the text.
      take_authority_of_base();
      parse_path_query_fragment(at);
      return url_;
    }
    take_authority_of_base();
    url_.path = base_->path;
    url_.query = base_->query;
    // Empty text gives the base with its path and query but without its fragment, which is never
    // copied from the base.
    if (at_end) return url_;
    if (input_[at] == '?') {
      parse_query_fragment(at);
    } else if (input_[at] == '#') {
      // A fragment alone keeps the base's path and query.
      parse_fragment(at + 1);
    } else {
      url_.query.reset();
      // The last base segment is replaced. With base path a/b, "c" gives a/c, and "../c" gives
      // just c because the ".." also removes a.
      if (!url_.path.empty()) url_.path.pop_back();
      parse_path_query_fragment(at);
    }
    return url_;
  }

  void take_authority_of_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  bool parse_authority(std::size_t& at) {
    // The authority runs to the first "/", "\", "?" or "#", and at is left on that character for
    // the path reader.
    std::size_t end = at;
    while (end < input_.size() && !ends_authority(input_[end])) ++end;
    std::string_view authority = input_.substr(at, end - at);
    at = end;

    // Credentials end at the last "@"; the first ":" before it starts the password.
    const std::size_t last_at = authority.rfind('@');
    if (last_at != std::string_view::npos) {
      const std::string_view credentials = authority.substr(0, last_at);
      bool in_password = false;
      // Every ":" after the first is kept as data and escaped, since ":" is in the userinfo set,
      // so "a:b:c@h" gives user "a" and password "b%3Ac".
      for (char c : credentials) {
        if (c == ':' && !in_password) {
          in_password = true;
          continue;
        }
        append_encoded(in_password ? url_.password : url_.username, c, EncodeSet::userinfo);
      }
      authority.remove_prefix(last_at + 1);
      if (authority.empty()) return false;
    }

    // The port starts at the first ":" outside brackets.
    std::size_t colon = std::string_view::npos;
    // Colons inside "[...]" belong to an IPv6 host, so "[::1]:8080" splits at the colon after "]".
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
      if (authority[i] == '[') in_brackets = true;
      if (authority[i] == ']') in_brackets = false;
      if (authority[i] == ':' && !in_brackets) {
        colon = i;
        break;
      }
    }
    const std::string_view host_text = authority.substr(0, colon);
    if (host_text.empty()) return false;
    auto host = parse_host(host_text);
    if (!host) return false;
    url_.host = std::move(*host);

    if (colon != std::string_view::npos) {
      const std::string_view port_text = authority.substr(colon + 1);
      std::uint32_t port = 0;
      // Only digits are allowed, and the value is checked as it grows so it never passes 65535;
      // "h:" with no digits leaves the port unset.
      for (char c : port_text) {
        if (!is_ascii_digit(c)) return false;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return false;
      }
      if (!port_text.empty()) url_.port = static_cast<std::uint16_t>(port);
    }
    return true;
  }

  void parse_path_query_fragment(std::size_t at) {
    // The slash that ends the authority starts the path and is no segment of it.
    if (at < input_.size() && (input_[at] == '/' || input_[at] == '\\')) ++at;
    std::string segment;
    for (;; ++at) {
      const bool end = at >= input_.size();
      const char c = end ? '\0' : input_[at];
      if (end || c == '/' || c == '\\' || c == '?' || c == '#') {
        const bool slash = !end && (c == '/' || c == '\\');
        if (is_double_dot(segment)) {
          if (!url_.path.empty()) url_.path.pop_back();
          if (!slash) url_.path.emplace_back();
        } else if (is_single_dot(segment)) {
          if (!slash) url_.path.emplace_back();
        } else {
          url_.path.push_back(segment);
        }
        segment.clear();
        if (end) return;
        if (c == '?') return parse_query_fragment(at);
        if (c == '#') return parse_fragment(at + 1);
        continue;
      }
      // Characters are escaped as they are read, and "%" is not in the path set, so the dot tests
      // see "%2e" as it was written.
      append_encoded(segment, c, EncodeSet::path);
    }
  }

  void parse_query_fragment(std::size_t at) {
    std::string query;
    // at starts on the "?", which is skipped, and the query ends at the first "#".
    for (++at; at < input_.size() && input_[at] != '#'; ++at) append_encoded(query, input_[at], EncodeSet::special_query);
    url_.query = std::move(query);
    if (at < input_.size()) parse_fragment(at + 1);
  }

  void parse_fragment(std::size_t at) {
    std::string fragment;
    for (; at < input_.size(); ++at) append_encoded(fragment, input_[at], EncodeSet::fragment);
    url_.fragment = std::move(fragment);
  }

  // A view of the cleaned text, which parse_web_url owns for the whole parse.
  std::string_view input_;
  const WebUrl* base_ = nullptr;
  // The result under construction; every parse step writes into it, and run returns it.
  WebUrl url_;
};

}  // namespace

std::string WebUrl::host_and_port() const {
  if (!port) return host;
  return host + ":" + std::to_string(*port);
}

std::string WebUrl::href_without_credentials() const {
  std::string out = scheme + ":";
  if (!has_authority) return out;
  out += "//" + host_and_port();
  for (const std::string& segment : path) out += "/" + segment;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string WebUrl::href() const {
  // Credentials are written only when at least one of them is non-empty; a password alone gives
  // ":password@".
  if (!has_authority || (username.empty() && password.empty())) return href_without_credentials();
  std::string credentials = username;
  if (!password.empty()) credentials += ":" + password;
  std::string out = href_without_credentials();
  out.insert(scheme.size() + 3, credentials + "@");
  return out;
}

namespace {

// Leading and trailing C0 controls and spaces off, tabs and line breaks inside removed.
std::string cleaned_address_text(std::string_view raw) {
  // Invalid UTF-8 is replaced first, so the trimming below works on valid text and removes only
  // ASCII bytes.
  std::string text = lossy_utf8(raw);
  std::size_t first = 0;
  while (first < text.size() && is_c0_or_space(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && is_c0_or_space(text[last - 1])) --last;
  std::string cleaned;
  cleaned.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    // Only tab, line feed and carriage return are removed inside; other controls stay and are
    // escaped or refused by the component readers.
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') cleaned += text[i];
  }
  return cleaned;
}

}  // namespace

std::optional<WebUrl> parse_web_url(std::string_view raw) {
  const std::string cleaned = cleaned_address_text(raw);
  return Parser(cleaned, nullptr).run();
}

std::optional<WebUrl> parse_web_url(std::string_view raw, const WebUrl& base) {
  const std::string cleaned = cleaned_address_text(raw);
  // A base without an authority is ignored, so relative text then fails.
  if (!base.has_authority) return Parser(cleaned, nullptr).run();
  return Parser(cleaned, &base).run();
}

}  // namespace qv::commands
