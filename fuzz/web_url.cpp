// The address parser of the fetch proxy, on any text, alone and as a redirect's Location
// read against an address: an address it accepts has a clean host (lower-case ASCII,
// nothing that could end the authority), reads back the same from its serialised form,
// and shows no credentials in the form used for messages.
#include "check.hpp"
#include "commands/web_url.hpp"

#include <optional>
#include <string>

namespace {

void check_address(const std::optional<qv::commands::WebUrl>& url) {
  if (!url || !url->has_authority) return;
  QV_FUZZ_CHECK(!url->host.empty());
  for (char c : url->host) {
    const auto byte = static_cast<unsigned char>(c);
    QV_FUZZ_CHECK(byte > 0x20 && byte < 0x7F && !(c >= 'A' && c <= 'Z'));
    QV_FUZZ_CHECK(c != '/' && c != '\\' && c != '?' && c != '#' && c != '@' && c != '%');
  }
  const std::string href = url->href();
  const auto again = qv::commands::parse_web_url(href);
  QV_FUZZ_CHECK(again && again->href() == href && again->host == url->host && again->port == url->port);
  const auto shown = qv::commands::parse_web_url(url->href_without_credentials());
  QV_FUZZ_CHECK(shown && shown->username.empty() && shown->password.empty() && shown->host == url->host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const auto base = qv::commands::parse_web_url("https://rider:pit@live.example:8443/results/day/1?lap=3#top");
  const std::string_view text = qv::fuzz::text_of(data, size);
  check_address(qv::commands::parse_web_url(text));
  check_address(qv::commands::parse_web_url(text, *base));
  return 0;
}
