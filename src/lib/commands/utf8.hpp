#pragma once

#include <string>
#include <string_view>

namespace qv::commands {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as text, each malformed stretch replaced by U+FFFD; used where a path or a
// file name has to be shown or sent, since file names need not be valid UTF-8.
std::string lossy_utf8(std::string_view bytes);

}  // namespace qv::commands
