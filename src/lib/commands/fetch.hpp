#pragma once
// `fetch_url`: reads a page of one of the two live-timing sites over HTTPS for the page,
// which cannot reach them itself. Only https addresses on those two hosts are fetched,
// redirects included.

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_handler.hpp"
#include "framework/result.hpp"

namespace qv::commands {

// The PEM text of the built-in root certificates (third_party/ca-certificates).
std::string_view built_in_root_certificates();

// Whether the host, exactly as the address parser gives it, is one of the two live-timing
// hosts of the build.
bool is_allowed_host(std::string_view host);

// A way to one allowed host through a local test proxy, trusting one more certificate
// for it: what the end-to-end tests give the program (with the test seams built in and
// automation on) so its fetches reach a local stand-in of a live-timing site.
struct FetchTestRoute {
  std::string host;             // the one host routed, exactly as the address parser gives it
  std::string proxy;            // an http:// proxy that tunnels to the stand-in
  std::string certificate_pem;  // trusted for that host's requests alone, besides the roots
};

struct FetchOptions {
  // The only roots a server's certificate chain may lead to.
  std::string_view trusted_roots = built_in_root_certificates();
  // Name-resolution overrides in the HTTP client's "host:port:address" form; tests point
  // the allowed hosts at a local server this way.
  std::vector<std::string> resolve;
  // For the whole call, from the first request to the last byte of the body, redirects included.
  std::chrono::milliseconds time_limit = std::chrono::seconds(15);
  // None in the program a user runs.
  const FetchTestRoute* test_route = nullptr;
};

// Fetches the address with one GET (and the redirects it leads to) and gives the body as
// UTF-8 text, decoded by the charset it declares (decode_page); or the error text for the page.
// Each redirect's Location is resolved by our own address parser and checked like the
// first address before it is requested; a body over 32 MiB once gzip is undone is refused.
Result<std::string> fetch_url(std::string_view url, const FetchOptions& options = {});

std::span<const CommandRow> fetch_commands();

}  // namespace qv::commands
