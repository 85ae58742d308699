#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::framework {

// One answer of the application's URI scheme.
struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one request of the application's scheme ("qiro://localhost/..."). It
// receives the request's whole URI as the web view gives it (path, query and
// fragment untouched: normalising them is the resolver's business). The framework
// calls it on a worker thread, never on the main thread, so it may take time
// (decompression) but must be safe to call from several threads at once.
using AssetResolver = std::function<AssetResponse(const std::string& uri)>;

inline constexpr const char* kAppScheme = "qiro";
inline constexpr const char* kAppOrigin = "qiro://localhost";

}  // namespace qv::framework
