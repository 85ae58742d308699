#pragma once
// The update manifest the maker's server answers, read against the running version and
// this program's platform key.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/application_context.hpp"
#include "framework/result.hpp"

namespace qv::updater {

// The operating system and the processor joined by "-".
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

struct Release {
  std::string version;           // as the manifest gives it
  std::optional<std::string> date;   // `pub_date`, checked as RFC 3339
  std::optional<std::string> notes;  // `notes`
  std::string url;               // the package's address, HTTPS
  std::string signature;         // Base64 of the minisign signature file
  nlohmann::json raw;            // the manifest as received
};

// Whether the text is an RFC 3339 date-time ("2027-01-10T08:00:00Z", with an offset or
// fractional seconds); the error is the reason.
Result<void> check_rfc3339(std::string_view text);

// The release the manifest offers to `current` on `platform`: nullopt when its version
// is not greater. Errors are the updater's texts.
Result<std::optional<Release>> read_manifest(std::string_view body, const framework::SemanticVersion& current,
                                             std::string_view platform = kPlatformKey);

}  // namespace qv::updater
