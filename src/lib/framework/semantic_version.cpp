/*
 * Parses text of the form major.minor.patch, with optional -pre-release and +build parts, into a
 * SemanticVersion and returns a French error text for the first rule broken. It also orders two
 * versions by semantic versioning precedence. Parsing peels parts off from the right: the build
 * metadata after the first '+', then the pre-release after the first '-', and finally the three
 * numbers.
 */
#include <charconv>
#include <string>
#include <string_view>

#include "framework/application_context.hpp"

namespace qv::framework {
namespace {

bool is_identifier_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The message quotes the whole input, not just the part that failed.
std::string invalid(std::string_view text, std::string_view reason) {
  return "version invalide « " + std::string(text) + " » : " + std::string(reason);
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones of a pre-release carry no leading zero.
bool valid_identifiers(std::string_view part, bool numeric_without_leading_zero) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = part.find('.', start);
    const std::string_view identifier = part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
    // A leading, trailing or doubled dot gives an empty identifier, which is rejected, as is an
    // empty part such as "1.0.0-".
    if (identifier.empty()) return false;
    for (char c : identifier) {
      if (!is_identifier_character(c)) return false;
    }
    // Only all-digit identifiers are checked: "01" fails, while "0" and "0a1" pass. Build metadata
    // is passed false, so it accepts "01".
    if (numeric_without_leading_zero && is_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view rest = text;
  // The build part is cut off first, so a '-' inside it, as in 1.0.0+build-5, is not taken for a
  // pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return failure(invalid(text, "métadonnées de construction mal formées"));
    rest = rest.substr(0, plus);
  }
  // The first '-' starts the pre-release, so 1.0.0-rc-1 gives "rc-1", which is valid because '-'
  // is an identifier character.
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) return failure(invalid(text, "pré-version mal formée"));
    rest = rest.substr(0, dash);
  }
  std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) {
      return failure(invalid(text, "trois nombres séparés par des points attendus (majeur.mineur.correctif)"));
    }
    const std::string_view number = rest.substr(0, dot);
    if (!is_digits(number)) return failure(invalid(text, "« " + std::string(number) + " » n'est pas un nombre"));
    if (number.size() > 1 && number[0] == '0') {
      return failure(invalid(text, "« " + std::string(number) + " » commence par un zéro"));
    }
    // is_digits has already allowed only digits, so an error here means the value exceeds
    // std::uint64_t, for example 18446744073709551616.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), *numbers[i]);
    if (error != std::errc() || end != number.data() + number.size()) {
      return failure(invalid(text, "« " + std::string(number) + " » est trop grand"));
    }
    rest = last ? std::string_view() : rest.substr(dot + 1);
  }
  return version;
}

int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b) {
  const auto order = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = order(a.major, b.major)) return c;
  if (int c = order(a.minor, b.minor)) return c;
  if (int c = order(a.patch, b.patch)) return c;
  // A pre-release comes before its release; build metadata never counts.
  if (a.pre_release.empty() || b.pre_release.empty()) return order(a.pre_release.empty(), b.pre_release.empty());
  std::string_view left = a.pre_release, right = b.pre_release;
  while (true) {
    // When one list of identifiers runs out while the other still has some, the shorter one comes
    // first: "alpha" < "alpha.1".
    if (left.empty() || right.empty()) return order(!left.empty(), !right.empty());
    const std::size_t left_dot = left.find('.'), right_dot = right.find('.');
    const std::string_view x = left.substr(0, left_dot), y = right.substr(0, right_dot);
    const bool x_number = is_digits(x), y_number = is_digits(y);
    int c = 0;
    if (x_number && y_number) {
      // Parsed numeric identifiers carry no leading zeros, so comparing length and then text gives
      // numeric order without overflow: "9" < "10".
      c = x.size() != y.size() ? order(x.size(), y.size()) : order(x.compare(y), 0);
    } else if (x_number != y_number) {
      c = x_number ? -1 : 1;  // numeric identifiers come first
    } else {
      // Other identifiers compare by byte value, so uppercase letters sort before lowercase: "RC"
      // < "beta".
      c = order(x.compare(y), 0);
    }
    if (c) return c;
    left = left_dot == std::string_view::npos ? std::string_view() : left.substr(left_dot + 1);
    right = right_dot == std::string_view::npos ? std::string_view() : right.substr(right_dot + 1);
  }
}

}  // namespace qv::framework
