/*
 * Performs one HTTPS GET with libcurl for the updater. https_get configures a handle and points
 * the write callback at an Exchange on its own stack. On the first body byte, start reads the
 * status and the announced length, applies the size cap and calls on_start. Each piece of a 2xx
 * answer then goes to on_piece when one is set; otherwise it is appended to the body. The callback
 * refuses by returning 0 and recording why in the Exchange, which https_get reads after
 * curl_easy_perform to choose its error.
 */
#include "updater/transfer.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace qv::updater {
namespace {

// Shared by https_get and the write callback for one transfer. options points at the caller's
// TransferOptions, which must outlive curl_easy_perform.
struct Exchange {
  const TransferOptions* options = nullptr;
  TransferAnswer answer;
  std::size_t received = 0;
  bool started = false;
  bool too_large = false;
  bool stopped = false;
  CURL* handle = nullptr;
};

// The head of the final answer is in once the first body byte arrives (redirects have
// no body handed to us: curl follows them itself).
bool start(Exchange& exchange) {
  if (exchange.started) return true;
  exchange.started = true;
  // The value stays -1 when the server announces no length, and that becomes nullopt for on_start.
  curl_off_t length = -1;
  curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &exchange.answer.status);
  curl_easy_getinfo(exchange.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // Only a 2xx answer is size-checked up front and told to on_start. An error answer's body is
  // kept in answer.body instead.
  if (exchange.answer.status >= 200 && exchange.answer.status < 300) {
    // Refusing on the announced length stops before any byte is kept. With a 1 MiB limit, a
    // Content-Length of 2 MiB ends here.
    if (length >= 0 && static_cast<std::uint64_t>(length) > exchange.options->size_limit) {
      exchange.too_large = true;
      return false;
    }
    if (exchange.options->on_start &&
        !exchange.options->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                                : std::nullopt)) {
      exchange.stopped = true;
      return false;
    }
  }
  return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  // Returning fewer bytes than were handed makes curl abort with a write error. too_large or
  // stopped tells https_get the real reason.
  if (!start(exchange)) return 0;
  exchange.received += length;
  // Received bytes are counted too, so a server that announces no length, or a wrong one, is still
  // cut off past size_limit. The count covers error bodies as well.
  if (exchange.received > exchange.options->size_limit) {
    exchange.too_large = true;
    return 0;
  }
  const bool success = exchange.answer.status >= 200 && exchange.answer.status < 300;
  if (success && exchange.options->on_piece) {
    if (!exchange.options->on_piece(std::span<const char>(data, length))) {
      exchange.stopped = true;
      return 0;
    }
  } else {
    exchange.answer.body.append(data, length);
  }
  return length;
}

struct CurlCloser {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<TransferAnswer> https_get(const std::string& url, const TransferOptions& options) {
  // curl_global_init is not thread-safe, so call_once runs it a single time across all transfers.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!url.starts_with("https://")) return failure("adresse refusée (HTTPS seulement) : " + url);
  std::unique_ptr<CURL, CurlCloser> handle(curl_easy_init());
  if (!handle) return failure("client HTTP indisponible");
  curl_slist* resolve = nullptr;
  for (const std::string& entry : options.resolve) resolve = curl_slist_append(resolve, entry.c_str());
  std::unique_ptr<curl_slist, CurlCloser> resolve_list(resolve);
  const std::string accept = "Accept: " + options.accept;
  std::unique_ptr<curl_slist, CurlCloser> headers(curl_slist_append(nullptr, accept.c_str()));

  Exchange exchange;
  exchange.options = &options;
  exchange.handle = handle.get();
  CURL* h = handle.get();
  // CURL_BLOB_COPY makes curl copy the PEM text, so trusted_roots need only live until setopt
  // returns.
  curl_blob roots{const_cast<char*>(options.trusted_roots.data()), options.trusted_roots.size(), CURL_BLOB_COPY};
  const auto set = [](CURLcode code) { return code == CURLE_OK; };
  // The chain stops at the first option curl refuses. CAINFO and CAPATH are cleared so that only
  // the blob's roots are used. The two protocol options limit the first request and each redirect
  // to HTTPS, so an HTTP redirect ends as CURLE_UNSUPPORTED_PROTOCOL. NOSIGNAL keeps curl from
  // using signals for timeouts on worker threads.
  const bool configured =
      set(curl_easy_setopt(h, CURLOPT_URL, url.c_str())) &&
      set(curl_easy_setopt(h, CURLOPT_USERAGENT, "Qiro-Vantor-Updater/1.0")) &&
      set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https")) &&
      set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https")) &&
      set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L)) && set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L)) &&
      set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L)) && set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L)) &&
      set(curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2))) &&
      set(curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr))) &&
      set(curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr))) &&
      set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots)) &&
      // No proxy from the environment: the page may not choose one, and neither may a variable.
      set(curl_easy_setopt(h, CURLOPT_PROXY, "")) && set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L)) &&
      set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get())) &&
      set(curl_easy_setopt(h, CURLOPT_RESOLVE, resolve_list.get())) &&
      set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count()))) &&
      set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()))) &&
      // Larger pieces than the default 16 KiB: a package of tens of megabytes then
      // costs fewer calls, as the curl program reads it.
      set(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L)) &&
      set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body)) && set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange));
  if (!configured) return failure("client HTTP mal configuré");
  if (options.stall_limit.count() > 0) {
    // Less than one byte a second over the whole limit: the line is stalled.
    const long seconds = std::max<long>(1, static_cast<long>((options.stall_limit.count() + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  const CURLcode code = curl_easy_perform(h);
  // The callback's flags come before curl's code, because curl reports a refusal there only as a
  // write error.
  if (exchange.too_large) return failure("réponse trop volumineuse");
  if (exchange.stopped) return failure("transfert interrompu");
  if (code == CURLE_UNSUPPORTED_PROTOCOL) return failure("redirection refusée (HTTPS seulement)");
  // A stall also ends as CURLE_OPERATION_TIMEDOUT. With a stall limit set and bytes already
  // received, it is reported as a blocked transfer.
  if (code == CURLE_OPERATION_TIMEDOUT)
    return failure(options.stall_limit.count() > 0 && exchange.started ? "transfert bloqué" : "délai dépassé");
  if (code != CURLE_OK) return failure(curl_easy_strerror(code));
  // An empty body never reaches on_body. The status is therefore read here, and start runs so that
  // on_start still hears the announced length.
  if (!exchange.started) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.answer.status);
    start(exchange);
  }
  return std::move(exchange.answer);
}

}  // namespace qv::updater
