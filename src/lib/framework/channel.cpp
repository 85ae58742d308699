#include "framework/channel.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace qv::framework {
namespace {

// Every origin check below goes through this one text; app_uri_glob and window_start_uri prefix it
// directly.
constexpr std::string_view kOrigin = "qiro://localhost";

// The page's side of the channel. It keeps the key and the message handler in a closure
// taken before any page script runs, so later changes to window.webkit do not reach it.
// Answers arrive as data ({ok, value} or {ok, error}); nothing is ever evaluated.
constexpr std::string_view kChannelScriptTemplate = R"js((() => {
  'use strict';
  if (window.top !== window.self || window.location.origin !== 'qiro://localhost') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.qvChannel;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const key = '@KEY@';
  const listeners = new Map();
  const asBytes = (value) => Array.from(value instanceof ArrayBuffer
    ? new Uint8Array(value)
    : new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
  const invoke = (name, args) => {
    try {
      const binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      const message = binary
        ? { key, name: String(name), bytes: asBytes(args) }
        : { key, name: String(name), args: args === undefined ? {} : args };
      return post(message).then((answer) => (answer && answer.ok ? answer.value
        : Promise.reject(answer ? answer.error : 'réponse vide du canal')));
    } catch (error) {
      return Promise.reject(String(error));
    }
  };
  // The callbacks stay in the page; the native side learns which events this page
  // listens to, and sends only those, once each, whoever listens here.
  const listen = (event, callback) => {
    if (typeof callback !== 'function') return Promise.reject('listen: callback must be a function');
    const name = String(event);
    return invoke('plugin:event|listen', { event: name }).then((id) => {
      const entry = { callback };
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(entry);
      let active = true;
      return () => {
        if (!active) return;
        active = false;
        listeners.get(name)?.delete(entry);
        invoke('plugin:event|unlisten', { event: name, eventId: id }).catch(() => {});
      };
    });
  };
  const deliver = (event, payloadText, sourceText) => {
    const entries = listeners.get(event);
    if (!entries) return;
    const payload = JSON.parse(payloadText);
    const source = JSON.parse(sourceText);
    const message = source === null ? { event, payload } : { event, payload, source };
    for (const entry of [...entries]) {
      try {
        entry.callback(message);
      } catch (error) {
        queueMicrotask(() => { throw error; });
      }
    }
  };
  const fixed = (value) => ({ value, enumerable: true, writable: false, configurable: false });
  Object.defineProperty(window, '__QV_NATIVE__', fixed(Object.defineProperties({}, {
    invoke: fixed(invoke),
    listen: fixed(listen),
  })));
  Object.defineProperty(window, '__QV_NATIVE_EVENT__', { value: deliver });
})();
)js";

bool starts_with_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// "name:" at the start, where name is a letter followed by letters, digits, "+", "-" or ".".
bool has_scheme(std::string_view url) {
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_scheme_char = [&](char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; };
  // Example: "C:x" has a scheme, "ewc.html" has none since no ':' follows the run of scheme
  // characters, and "1a:" has none since it starts with a digit.
  if (url.empty() || !is_letter(url[0])) return false;
  std::size_t i = 1;
  while (i < url.size() && is_scheme_char(url[i])) ++i;
  return i < url.size() && url[i] == ':';
}

}  // namespace

Result<std::string> generate_channel_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // A read can return fewer bytes than asked or be interrupted by a signal; the loop adds up
    // partial reads and retries on EINTR, and any other error ends the call with its message and
    // number.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      return failure(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  // Each byte gives two digits, high nibble first: 0xa7 gives "a7", so 16 bytes make 32 digits.
  for (unsigned char byte : bytes) {
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 0x0f]);
  }
  return key;
}

bool keys_match(std::string_view expected, std::string_view given) {
  // A length mismatch returns at once; otherwise every byte is visited whatever the mismatches, so
  // the time depends only on the length.
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (expected[i] ^ given[i]));
  }
  return difference == 0;
}

std::string channel_script(std::string_view key) {
  std::string script(kChannelScriptTemplate);
  // The template holds the placeholder once; its five characters are replaced by the key, whose
  // hex digits need no escaping inside the quotes.
  script.replace(script.find("@KEY@"), 5, key);
  return script;
}

bool is_app_uri(std::string_view uri) { return starts_with_origin(uri, kOrigin); }

std::string app_uri_glob(std::string_view path_glob) { return std::string(kOrigin) + std::string(path_glob); }

bool navigation_allowed(std::string_view uri) {
  if (is_app_uri(uri)) return true;
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  constexpr std::string_view kBlob = "blob:";
  return uri.starts_with(kBlob) && starts_with_origin(uri.substr(kBlob.size()), kOrigin);
}

Result<std::string> window_start_uri(std::string_view url) {
  // Our own addresses carry a scheme too, so they are accepted before the scheme test refuses
  // every other address.
  if (is_app_uri(url)) return std::string(url);
  if (has_scheme(url)) {
    return failure("Adresse refusée : une fenêtre de l'application n'affiche que son propre contenu (" +
                   std::string(url) + ")");
  }
  while (url.starts_with('/')) url.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(url);
}

std::string answer_envelope(const Answer& answer) {
  // The second key is chosen by ok, so an error's text travels under "error" and the page rejects
  // with it.
  nlohmann::json envelope = {{"ok", answer.ok}, {answer.ok ? "value" : "error", answer.value}};
  // A text that is not valid UTF-8 must not lose the whole answer: its bad bytes become U+FFFD.
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::framework
