// The address parser of the fetch proxy, on any text: an address it accepts has a clean
// host (lower-case ASCII, nothing that could end the authority), reads back the same from
// its serialised form, and shows no credentials in the form used for messages.
#include "check.hpp"
#include "commands/web_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto url = qv::commands::parse_web_url(qv::fuzz::text_of(data, size));
  if (!url || !url->has_authority) return 0;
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
  return 0;
}
