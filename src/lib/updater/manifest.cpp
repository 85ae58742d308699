/*
 * Validates an update manifest and picks out the release it announces. read_manifest parses the
 * JSON without exceptions and checks the version, the optional notes and the publication date
 * through check_rfc3339. It takes url and signature from the top level or from the platform's
 * entry, and reports a release only when it is newer.
 */
#include "updater/manifest.hpp"

#include <charconv>

namespace qv::updater {
namespace {

using nlohmann::json;

// Reads exactly count decimal digits starting at at, so "0912" gives 912; a short text or any
// non-digit fails and may leave value half-built.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: a year divisible by 100 is a leap year only when it is also divisible by 400;
  // month must already be within 1 to 12.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

Result<void> check_rfc3339(std::string_view text) {
  const auto refuse = [&] { return failure("`" + std::string(text) + "` is not an RFC 3339 date-time"); };
  int year, month, day, hour, minute, second;
  // The fixed layout is YYYY-MM-DD, then 'T', 't' or a space, then hh:mm:ss; a length of at least
  // 20 makes sure that index 19, the first character after the seconds, can be read.
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second))
    return refuse();
  // Second 60 is accepted for a leap second, and day 29 of month 2 passes only in a leap year.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return refuse();
  std::size_t at = 19;
  if (text[at] == '.') {
    const std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return refuse();
  }
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") return {};
  int offset_hour, offset_minute;
  // The rest must be 'Z', 'z' or exactly six characters such as "+05:30"; anything else is
  // refused, including an empty zone or a '.' with no digits.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, offset_hour) || zone[3] != ':' ||
      !digits(zone, 4, 2, offset_minute) || offset_hour > 23 || offset_minute > 59)
    return refuse();
  return {};
}

Result<std::optional<Release>> read_manifest(std::string_view body, const framework::SemanticVersion& current,
                                             std::string_view platform) {
  json manifest = json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return failure(std::string(kNoValidRelease));
  const auto text_at = [](const json& object, std::string_view key) -> std::optional<std::string> {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto version_text = text_at(manifest, "version");
  if (!version_text) return failure(std::string(kNoValidRelease));
  // A leading "v" is tolerated, as release tools often write one.
  const std::string_view bare = version_text->starts_with('v') ? std::string_view(*version_text).substr(1)
                                                               : std::string_view(*version_text);
  const auto version = framework::parse_semantic_version(bare);
  if (!version) return failure(std::string(kNoValidRelease));

  Release release;
  release.version = std::string(bare);
  release.raw = manifest;
  release.notes = text_at(manifest, "notes");
  // A null pub_date counts as absent; any other value that is not text, or text that fails
  // check_rfc3339, is an error.
  if (const auto found = manifest.find("pub_date"); found != manifest.end() && !found->is_null()) {
    if (!found->is_string()) return failure("invalid value for `pub_date`: not a text");
    if (auto checked = check_rfc3339(found->get_ref<const std::string&>()); !checked)
      return failure("invalid value for `pub_date`: " + checked.error());
    release.date = found->get<std::string>();
  }

  // Without "platforms", url and signature come from the top level; with it, the platform's own
  // object is required.
  const json* entry = &manifest;
  if (const auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return failure(std::string(kNoValidRelease));
    const auto found = platforms->find(platform);
    if (found == platforms->end() || !found->is_object())
      return failure("the platform `" + std::string(platform) + "` was not found in the response `platforms` object");
    entry = &*found;
  }
  const auto url = text_at(*entry, "url");
  if (!url) return failure("the `url` field was not set on the updater response");
  const auto signature = text_at(*entry, "signature");
  if (!signature) return failure("the `signature` field was not set on the updater response");
  if (!url->starts_with("https://")) return failure("Adresse de téléchargement refusée (HTTPS seulement) : " + *url);
  release.url = *url;
  release.signature = *signature;

  // All the checks above run first, so a malformed manifest is an error even when it is not newer;
  // an equal or older version, such as 1.4.0 against a current 1.4.0, gives an empty optional.
  if (framework::compare_semantic_versions(*version, current) <= 0) return std::optional<Release>();
  return std::optional<Release>(std::move(release));
}

}  // namespace qv::updater
