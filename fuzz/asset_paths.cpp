// Serving any request address from a small table: the path is normalised and looked up,
// and the answer is either one of the table's files (a page with fresh nonces) or the
// not-found answer, always with our origin's header and a policy on every page.
#include <map>
#include <string>

#include "asset_table/asset_table_builder.hpp"
#include "check.hpp"
#include "context/asset_serving.hpp"
#include "context/utf8.hpp"

namespace {

const std::map<std::string, std::string> kFiles = {
    {"/ewc_dashboard.html", "<!doctype html><script src=\"app.js\"></script><script>boot()</script>"},
    {"/app.js", "boot=()=>{}"},
    {"/docs/fr/index.html", "<!doctype html><title>Aide</title>"},
    {"/docs/en/04-3-interface-overview.html", "<!DOCTYPE html><p>Overview</p>"},
    {"/café menu.txt", "menu du jour"},
    {"/brand/logo.svg", "<?xml version=\"1.0\"?><svg/>"},
    {"/raw.map", "{\"x\":\"\xFF\"} __QV_SCRIPT_NONCE__"},
    {"/nonce.html", "<script nonce=\"__QV_SCRIPT_NONCE__\"></script>"},
};

const qv::tools::BuiltAssetTable& table() {
  static const qv::tools::BuiltAssetTable built = [] {
    std::vector<qv::tools::WebFile> files;
    for (const auto& [key, bytes] : kFiles) files.push_back({key, bytes});
    return std::move(*qv::tools::build_asset_table(files));
  }();
  return built;
}

const qv::framework::SecurityConfig kSecurity{
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'", {"style-src"}, false};

int headers_named(const qv::framework::AssetResponse& response, std::string_view name) {
  int count = 0;
  for (const auto& [key, value] : response.headers) count += key == name;
  return count;
}

bool served_file(const std::string& body) {
  for (const auto& [key, bytes] : kFiles) {
    if (body == bytes) return true;
  }
  // The nonce page, its placeholder now a number.
  constexpr std::string_view head = "<script nonce=\"", tail = "\"></script>";
  if (!body.starts_with(head) || !body.ends_with(tail) || body.size() <= head.size() + tail.size()) return false;
  const std::string_view digits = std::string_view(body).substr(head.size(), body.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view input = qv::fuzz::text_of(data, size);
  // A leading 0x01 hands the rest over as the whole address; otherwise it follows our origin.
  const std::string uri = input.starts_with('\x01') ? std::string(input.substr(1))
                                                    : std::string(qv::framework::kAppOrigin) + std::string(input);
  const auto response = qv::context::serve(table().view(), kSecurity, uri);

  QV_FUZZ_CHECK(headers_named(response, "Access-Control-Allow-Origin") == 1);
  QV_FUZZ_CHECK(!response.content_type.empty());
  if (response.status == 500) {
    QV_FUZZ_CHECK(response.content_type == "text/plain");
    QV_FUZZ_CHECK(response.body.starts_with("asset not found: "));
    QV_FUZZ_CHECK(qv::context::is_valid_utf8(response.body));
    QV_FUZZ_CHECK(headers_named(response, "Content-Security-Policy") == 0);
  } else {
    QV_FUZZ_CHECK(response.status == 200);
    QV_FUZZ_CHECK(served_file(response.body));
    if (response.content_type == "text/html") QV_FUZZ_CHECK(headers_named(response, "Content-Security-Policy") == 1);
  }

  // The type choice alone, for any path and content.
  const std::size_t cut = input.find('\n');
  const std::string_view path = input.substr(0, cut);
  const std::string_view content = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  QV_FUZZ_CHECK(!qv::context::mime_type(path, content).empty());
  return 0;
}
