// The version reader: an accepted text is exactly the version written back, since a valid
// version has one spelling (no leading zeros, no spaces).
#include <string>

#include "check.hpp"
#include "framework/application_context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = qv::fuzz::text_of(data, size);
  const auto version = qv::framework::parse_semantic_version(text);
  if (!version) {
    QV_FUZZ_CHECK(version.error().starts_with("version invalide"));
    return 0;
  }
  std::string written = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                        std::to_string(version->patch);
  if (!version->pre_release.empty()) written += "-" + version->pre_release;
  if (!version->build.empty()) written += "+" + version->build;
  QV_FUZZ_CHECK(written == text);
  return 0;
}
