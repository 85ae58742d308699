#pragma once
// Turns the bytes of a fetched page into UTF-8 text by the charset the page declares, as a
// browser reads it: the live-timing sites are not all UTF-8, and their riders' names must
// arrive with their accents.

#include <optional>
#include <string>
#include <string_view>

namespace qv::commands {

enum class PageCharset { utf8, windows_1252 };

// The encoding a label names (trimmed, any case), or nothing for a label we do not read.
// ISO-8859-1, US-ASCII and their aliases name windows-1252, as they do for a browser.
std::optional<PageCharset> charset_for_label(std::string_view label);

// The charset parameter of a Content-Type value ("text/html; charset=ISO-8859-1"), or nothing.
std::optional<std::string> charset_parameter(std::string_view content_type);

// The label a <meta charset> or <meta http-equiv="Content-Type" content="..."> in the
// first 1024 bytes declares, or nothing.
std::optional<std::string> meta_charset_label(std::string_view body);

// The body as UTF-8. The order is a browser's: a UTF-8 byte-order mark, then the header's
// charset when we read it, then the page's meta declaration when we read it, else UTF-8.
// Ill-formed UTF-8 is replaced by U+FFFD.
std::string decode_page(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace qv::commands
