#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/command.hpp"
#include "framework/result.hpp"

namespace qv::framework {

// The name under which the page posts its calls: window.webkit.messageHandlers.qvChannel.
inline constexpr const char* kChannelHandlerName = "qvChannel";

// A fresh key for this start: 128 bits from the system's secure random source, as 32
// lower-case hexadecimal digits. It is never written anywhere but into the channel script.
Result<std::string> generate_channel_key();

// Compares in time independent of where the texts differ.
bool keys_match(std::string_view expected, std::string_view given);

// The script injected first into every page of our origin, top frame only: it defines
// window.__QV_NATIVE__ { invoke, listen } around the key.
std::string channel_script(std::string_view key);

// True for an address of our origin (qiro://localhost, any path, query or fragment).
bool is_app_uri(std::string_view uri);
// The whole-address glob of a path glob of our origin ("/docs/*" -> "qiro://localhost/docs/*").
std::string app_uri_glob(std::string_view path_glob);
// True for the addresses an application web view may show: our origin, a blob of our
// origin and the empty about: documents. Everything else is refused.
bool navigation_allowed(std::string_view uri);

// The address a window opens: an application path ("ewc_dashboard.html",
// "/docs/index.html") becomes an address of our origin; an address of our origin is kept;
// any other address is refused, since application windows show only our own content.
Result<std::string> window_start_uri(std::string_view url);

// The JSON that travels back to the page for one answer:
// {"ok": true, "value": V} or {"ok": false, "error": E}.
std::string answer_envelope(const Answer& answer);

// The script that hands one event to the page's listeners; it receives the arguments
// `event` (text), `payload` and `source` (JSON texts; source null for the native side's
// own events) as data.
inline constexpr std::string_view kDeliverEventScript =
    "if (typeof window.__QV_NATIVE_EVENT__ === 'function') window.__QV_NATIVE_EVENT__(event, payload, source);";

}  // namespace qv::framework
