#pragma once

#include <span>
#include <string>
#include <string_view>

#include "framework/application_context.hpp"
#include "framework/result.hpp"

namespace qv::context {

// Markers a page may carry where a fresh nonce belongs (nonce="__QV_SCRIPT_NONCE__");
// they cannot otherwise occur in our pages.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QV_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QV_STYLE_NONCE__";

// The Content-Security-Policy header of one HTML answer. Every script nonce placeholder
// of the page is replaced by a fresh random number, and script-src receives 'self',
// one nonce source per number and the script hashes, in that order; a directive named
// in the exemption list (style-src here) is left exactly as configured. Directives keep
// their configured order. Fails only when the system's random source does.
Result<std::string> compose_csp_header(std::string& page_text, std::span<const std::string_view> script_hashes,
                                       const framework::SecurityConfig& security);

}  // namespace qv::context
