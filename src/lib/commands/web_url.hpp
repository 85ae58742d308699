#pragma once
// Absolute web addresses as browsers read them (the WHATWG URL rules), for the schemes
// with an authority: http, https, ws, wss and ftp. Only what the fetch proxy needs is
// here: absolute addresses and addresses relative to one with an authority (a redirect's
// Location), no "file:" and no opaque paths. An address of any other
// scheme is recognised by its scheme alone, so that it can be refused by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::commands {

struct WebUrl {
  std::string scheme;  // lower case, without ":"
  // The rest is filled for the schemes with an authority only (`has_authority`).
  bool has_authority = false;
  std::string username;  // percent-encoded as serialised
  std::string password;
  std::string host;  // serialised: a lower-case ASCII domain, a dotted IPv4 address or "[v6]"
  std::optional<std::uint16_t> port;  // absent when the scheme's default
  std::vector<std::string> path;      // segments, percent-encoded
  std::optional<std::string> query;   // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The serialised address ("href").
  std::string href() const;
  // The same without user name and password, for texts that are shown or logged.
  std::string href_without_credentials() const;
  // "host" or "host:port".
  std::string host_and_port() const;
};

// Parses an absolute address with no base. Leading and trailing C0 controls and spaces
// are ignored, tabs and line breaks inside are removed, and bytes that are not UTF-8
// are read as U+FFFD. Gives nothing when the text is not an address.
std::optional<WebUrl> parse_web_url(std::string_view input);

// Parses an address that may be relative to `base`, an address with an authority, as a
// browser resolves a link or a redirect: "//host/x", "/x", "x", "?q", "#f" and also the
// backslash and "https:x" forms. With a base without authority, as with no base.
std::optional<WebUrl> parse_web_url(std::string_view input, const WebUrl& base);

}  // namespace qv::commands
