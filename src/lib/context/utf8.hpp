#pragma once

#include <string>
#include <string_view>

namespace qv::context {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as text, each maximal ill-formed stretch replaced by one U+FFFD, as a browser
// decodes a page; used wherever bytes from outside (a page, a path, a file name) have to
// be shown or sent as text.
std::string lossy_utf8(std::string_view bytes);

// Appends one code point as UTF-8; a surrogate or anything past U+10FFFF becomes U+FFFD.
void append_utf8(std::string& text, char32_t code_point);

}  // namespace qv::context
