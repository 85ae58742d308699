#include "commands/fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/page_charset.hpp"
#include "commands/web_url.hpp"
#include "generated/context_configuration.hpp"

extern "C" const char qv_root_certificates[];
extern "C" const char qv_root_certificates_end[];

namespace qv::commands {
namespace {

constexpr int kMaxRedirects = 10;
// The largest body kept, counted after gzip is undone: a small compressed answer can
// unfold into gigabytes, and reading stops as soon as this is passed.
constexpr std::size_t kMaxBodyBytes = std::size_t{32} * 1024 * 1024;
constexpr std::string_view kBodyTooLargeText = "Réponse trop volumineuse (plus de 32 Mio)";

struct CurlCloser {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCloser>;
using CurlList = std::unique_ptr<curl_slist, CurlCloser>;

// What one request brought back, filled by the client's callbacks.
struct Exchange {
  CURL* handle = nullptr;
  long status = 0;
  bool head_complete = false;   // the final response head has been read whole
  bool stopped_by_us = false;   // the body of a non-2xx answer is not read
  bool too_large = false;       // the body passed kMaxBodyBytes and was not read further
  std::optional<std::string> location;
  std::optional<std::string> content_type;
  std::string body;
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != prefix[i]) return false;
  }
  return true;
}

std::string_view trim_header_value(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
    value.remove_suffix(1);
  return value;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    exchange.location.reset();  // a new response head (after an interim 1xx one)
    exchange.content_type.reset();
  } else if (starts_with_ignoring_case(line, "content-type:")) {
    exchange.content_type = std::string(trim_header_value(line.substr(13)));
  } else if (starts_with_ignoring_case(line, "location:")) {
    exchange.location = std::string(trim_header_value(line.substr(9)));
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      exchange.status = status;
      exchange.head_complete = true;
      if (status > 299) {
        exchange.stopped_by_us = true;
        return 0;
      }
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (length > kMaxBodyBytes - exchange.body.size()) {
    exchange.too_large = true;
    return CURL_WRITEFUNC_ERROR;  // the client stops reading and undoing gzip here
  }
  exchange.body.append(data, length);
  return length;
}

void initialise_client_library() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string request_error(const WebUrl& url) {
  return "error sending request for url (" + url.href_without_credentials() + ")";
}
std::string redirect_error(const WebUrl& url) {
  return "error following redirect for url (" + url.href_without_credentials() + ")";
}

bool passes_checks(const WebUrl& url) { return url.scheme == "https" && is_allowed_host(url.host); }

// The settings of the one client a call uses: HTTPS only over HTTP/1.1, TLS 1.2 or 1.3,
// gzip, no cookies, redirects left to us. The roots and the proxy are set per request.
bool build_fetch_client(CURL* handle, const FetchOptions& options, curl_slist* resolve) {
  const auto ok = [](CURLcode code) { return code == CURLE_OK; };
  return ok(curl_easy_setopt(handle, CURLOPT_USERAGENT, "Qiro-Vantor/1.0")) &&
         ok(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https")) &&
         ok(curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))) &&
         ok(curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2))) &&
         ok(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L)) &&
         ok(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L)) &&
         // No file or folder of the machine's store, only the roots handed over here.
         ok(curl_easy_setopt(handle, CURLOPT_CAINFO, static_cast<const char*>(nullptr))) &&
         ok(curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr))) &&
         ok(curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip")) &&
         ok(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L)) &&
         ok(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L)) &&
         ok(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L)) &&
         ok(curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve)) &&
         !options.trusted_roots.empty();
}

}  // namespace

std::string_view built_in_root_certificates() {
  return std::string_view(qv_root_certificates, static_cast<std::size_t>(qv_root_certificates_end - qv_root_certificates));
}

bool is_allowed_host(std::string_view host) {
  return std::ranges::any_of(context::deployment::kLiveTimingHosts,
                             [&](std::string_view allowed) { return allowed == host; });
}

Result<std::string> fetch_url(std::string_view text, const FetchOptions& options) {
  auto parsed = parse_web_url(text);
  if (!parsed) return failure("URL invalide");
  if (parsed->scheme != "https") return failure("Schéma non autorisé (https requis)");
  if (!is_allowed_host(parsed->host)) return failure("Hôte non autorisé : " + parsed->host);
  WebUrl url = std::move(*parsed);

  initialise_client_library();
  CurlHandle handle(curl_easy_init());
  curl_slist* resolve_entries = nullptr;
  for (const std::string& entry : options.resolve) {
    curl_slist* longer = curl_slist_append(resolve_entries, entry.c_str());
    if (!longer) break;
    resolve_entries = longer;
  }
  CurlList resolve(resolve_entries);
  if (!handle || !build_fetch_client(handle.get(), options, resolve.get())) return failure("builder error");
  std::string routed_roots;
  if (options.test_route) routed_roots = std::string(options.trusted_roots) + "\n" + options.test_route->certificate_pem;

  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  for (int redirects = 0;; ++redirects) {
    Exchange exchange;
    exchange.handle = handle.get();
    // The address as our parser serialised it is what is requested, never the page's text.
    const std::string href = url.href();
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return failure(request_error(url));
    // Only the test route's host goes through its proxy and trusts its certificate; every
    // other request has no proxy (the environment's is ignored) and the roots alone.
    const bool routed = options.test_route != nullptr && url.host == options.test_route->host;
    const std::string_view trusted = routed ? std::string_view(routed_roots) : options.trusted_roots;
    curl_blob roots{const_cast<char*>(trusted.data()), trusted.size(), CURL_BLOB_COPY};
    if (curl_easy_setopt(handle.get(), CURLOPT_CAINFO_BLOB, &roots) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_PROXY, routed ? options.test_route->proxy.c_str() : "") != CURLE_OK)
      return failure("builder error");
    curl_easy_setopt(handle.get(), CURLOPT_URL, href.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &exchange);
    const CURLcode code = curl_easy_perform(handle.get());

    if (exchange.too_large) return failure(std::string(kBodyTooLargeText));
    if (code != CURLE_OK && !exchange.stopped_by_us) {
      return failure(exchange.head_complete ? std::string("error decoding response body") : request_error(url));
    }
    const long status = exchange.status;
    if (status >= 200 && status <= 299) return decode_page(exchange.body, exchange.content_type);

    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    std::optional<WebUrl> target;
    // Our parser alone reads the Location, against the address that answered it: what
    // it gives is what is checked and then requested.
    if (redirect && exchange.location) target = parse_web_url(*exchange.location, url);
    if (!target) return failure("HTTP " + std::to_string(status));
    if (redirects == kMaxRedirects || !passes_checks(*target)) return failure(redirect_error(url));
    url = std::move(*target);
  }
}

namespace {

Result<nlohmann::json> answer_fetch_url(const CommandInput& input) {
  FetchOptions options;
  options.test_route = input.app.state<FetchTestRoute>();
  auto body = fetch_url(input.argument("url"), options);
  if (!body) return failure(std::move(body.error()));
  return nlohmann::json(std::move(*body));
}

constexpr CommandRow kRows[] = {
    {.name = "fetch_url",
     .runs = Runs::worker_pool,
     .argument_keys = {"url"},
     .argument_count = 1,
     .body = answer_fetch_url},
};

}  // namespace

std::span<const CommandRow> fetch_commands() { return kRows; }

}  // namespace qv::commands
