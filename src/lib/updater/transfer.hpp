#pragma once
// One HTTPS GET for the updater: HTTPS on every hop (redirects too), the certificate and
// host name checked against the built-in roots, a size cap, and either a time limit for
// the whole answer (the manifest) or a stall limit (the package, which may be large on a
// slow line).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace qv::updater {

struct TransferOptions {
  std::string accept;                      // the Accept header
  std::string_view trusted_roots;          // PEM text; the built-in roots in the program
  std::vector<std::string> resolve;        // "host:port:address" overrides (tests)
  std::size_t size_limit = 0;              // a longer answer is refused
  std::chrono::milliseconds time_limit{0};   // for the whole answer; 0: none
  std::chrono::milliseconds stall_limit{0};  // no byte for this long ends it; 0: none
  std::chrono::milliseconds connect_limit{15000};
  // Told the announced length (nullopt when the server gives none) once the head of the
  // final answer is in, then each piece; returning false from either stops the transfer.
  std::function<bool(std::optional<std::uint64_t>)> on_start;
  std::function<bool(std::span<const char>)> on_piece;
};

struct TransferAnswer {
  long status = 0;
  std::string body;  // empty when on_piece took the pieces
};

// What went wrong when there is no answer, in French, for the log and the page.
Result<TransferAnswer> https_get(const std::string& url, const TransferOptions& options);

}  // namespace qv::updater
