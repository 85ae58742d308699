/*
 * Answers web-view requests for the app's origin from the embedded asset table. serve turns the
 * URI into a decoded path and then into a table key. It looks the key up with ".html",
 * "/index.html" and root fallbacks, decodes the entry and picks a MIME type, preferring content
 * sniffing to the extension. HTML answers get a Content-Security-Policy header, built from the
 * page text and its script hashes, when a policy is configured. A miss, an entry that does not
 * decode and a policy failure all answer with status 500 and plain text.
 */
#include "context/asset_serving.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "context/content_security_policy.hpp"
#include "context/utf8.hpp"

namespace qv::context {
namespace {

using framework::AssetResponse;

// The request's path: the part after our origin, or empty for a bare origin or another
// one. The origin must end where the path begins, so "qiro://localhostx/" is not ours.
std::string_view path_of(std::string_view uri) {
  const std::string_view origin = framework::kAppOrigin;
  // A bare origin, or any other text, gives an empty path, which requested_path turns into
  // "index.html".
  if (!uri.starts_with(origin) || uri.size() == origin.size()) return {};
  const char next = uri[origin.size()];
  if (next != '/' && next != '?' && next != '#') return {};
  return uri.substr(origin.size());
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" becomes "A"; a "%" that starts no escape stays as it is.
std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() && hex_value(text[at + 1]) >= 0 && hex_value(text[at + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(text[at + 1]) * 16 + hex_value(text[at + 2]));
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

// The requested path in the form the not-found text and the MIME choice use:
// without leading "/", "index.html" when empty.
std::string requested_path(std::string_view uri) {
  std::string_view path = path_of(uri);
  // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the path.
  // "/docs/a%20b/" gives "docs/a b".
  path = path.substr(0, path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = lossy_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// "/" and the path's components joined by "/": empty and "." components go, ".." stays
// (no key holds one), and "\" separates like "/".
std::string table_key(std::string_view path) {
  // For "docs\./a//b" the key is "/docs/a/b", and a path of only separators gives "/". The loop
  // runs until start passes the size, so the last component is taken even without a trailing
  // separator.
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

struct Resolved {
  std::string key;
  const AssetEntry* entry;
};

// The fallbacks are only spelt out when the key itself misses.
std::optional<Resolved> resolve(const AssetTable& table, std::string key) {
  // The exact key wins. Otherwise "/docs" tries "/docs.html", then "/docs/index.html" and finally
  // "/index.html", so an unknown path serves the index page when the table has one. The key that
  // was found is returned because serve decides page handling by it, not by the request.
  if (const AssetEntry* entry = find_entry(table, key)) return Resolved{std::move(key), entry};
  const std::string base = key == "/" ? std::string() : key;
  for (std::string candidate : {base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (const AssetEntry* entry = find_entry(table, candidate)) return Resolved{std::move(candidate), entry};
  }
  return std::nullopt;
}

// Used both for a missing key and for an entry that does not decode; the text names the decoded
// request path.
AssetResponse not_found(const std::string& path) {
  AssetResponse response;
  response.status = 500;
  response.content_type = "text/plain";
  response.body = "asset not found: " + path;
  response.headers.emplace_back("Access-Control-Allow-Origin", framework::kAppOrigin);
  return response;
}

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

// Leading bytes of the file kinds the content test recognises, first match wins.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1A\n", "image/png"},
    Signature{0, "\xFF\xD8\xFF", "image/jpeg"},
    Signature{0, "GIF87a", "image/gif"},
    Signature{0, "GIF89a", "image/gif"},
    Signature{0, std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    Signature{0, std::string_view("II*\x00", 4), "image/tiff"},
    Signature{0, std::string_view("MM\x00*", 4), "image/tiff"},
    Signature{0, "wOFF", "application/font-woff"},
    Signature{0, "wOF2", "application/font-woff"},
    Signature{0, "OTTO", "font/otf"},
    Signature{0, std::string_view("\x00\x01\x00\x00\x00", 5), "font/ttf"},
    Signature{0, "%PDF-", "application/pdf"},
    Signature{0, "PK\x03\x04", "application/zip"},
    Signature{0, "\x1F\x8B", "application/gzip"},
    Signature{0, "BZh", "application/x-bzip2"},
    Signature{0, std::string_view("\xFD" "7zXZ\x00", 6), "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C", "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07", "application/vnd.rar"},
    Signature{257, "ustar", "application/x-tar"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "application/x-ole-storage"},
    Signature{0, "{\\rtf", "application/rtf"},
    Signature{0, "\x7F" "ELF", "application/x-executable"},
    Signature{0, "\xCA\xFE\xBA\xBE", "application/java-vm"},
    Signature{0, std::string_view("\x00" "asm", 4), "application/wasm"},
    Signature{0, "OggS", "audio/ogg"},
    Signature{0, "fLaC", "audio/x-flac"},
    Signature{0, "ID3", "audio/mpeg"},
    Signature{0, "\x1A\x45\xDF\xA3", "video/webm"},
    Signature{4, "ftyp", "video/mp4"},
};

// False whenever the content is too short, so every signature test works on small files.
bool has_at(std::string_view content, std::size_t offset, std::string_view bytes) {
  return content.size() >= offset + bytes.size() && content.substr(offset, bytes.size()) == bytes;
}

// RIFF containers say what they hold at byte 8.
std::optional<std::string_view> riff_type(std::string_view content) {
  // Only three RIFF kinds are known; other RIFF files go on to the remaining tests.
  if (!has_at(content, 0, "RIFF")) return std::nullopt;
  if (has_at(content, 8, "WEBP")) return "image/webp";
  if (has_at(content, 8, "WAVE")) return "audio/x-wav";
  if (has_at(content, 8, "AVI ")) return "video/x-msvideo";
  return std::nullopt;
}

// "BM" and "MZ" are too short to trust alone: check the header that must follow.
std::optional<std::string_view> structured_type(std::string_view content) {
  // The lambda reads bytes without checks, so each test checks the length first: 18 bytes for the
  // little-endian header size at bytes 14–17, and 64 for the little-endian offset at 60–63.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(content[at])); };
  if (has_at(content, 0, "BM") && content.size() >= 18) {
    const std::uint32_t header = byte(14) | byte(15) << 8 | byte(16) << 16 | byte(17) << 24;
    if (header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124)
      return "image/bmp";
  }
  if (has_at(content, 0, "MZ") && content.size() >= 64) {
    const std::uint32_t pe = byte(60) | byte(61) << 8 | byte(62) << 16 | byte(63) << 24;
    // has_at bounds the offset read from the file, so an offset past the end simply fails.
    if (has_at(content, pe, std::string_view("PE\x00\x00", 4))) return "application/x-msdownload";
  }
  return std::nullopt;
}

// `prefix` is in lower case.
bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// Markup and script text, looked for after a byte-order mark and leading blanks.
std::optional<std::string_view> text_type(std::string_view content) {
  // The byte-order mark is skipped for both the shebang test and the markup tests.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  if (content.starts_with("#!")) {
    const std::string_view line = content.substr(0, content.find('\n'));
    // A "#!" line that names one of these shells marks a shell script; "#!/usr/bin/env bash"
    // matches through " bash".
    for (std::string_view shell : {"/sh", "/bash", "/dash", "/zsh", " sh", " bash"}) {
      if (line.find(shell) != std::string_view::npos) return "text/x-shellscript";
    }
  }
  const std::size_t first = content.find_first_not_of(" \t\n\r\f");
  // Blank or empty content has no text type.
  if (first == std::string_view::npos) return std::nullopt;
  content.remove_prefix(first);
  if (starts_with_no_case(content, "<?xml")) return "text/xml";
  if (content.starts_with("<!--")) return "text/html";
  static constexpr std::array kTags = {"<!doctype html", "<html", "<head", "<body", "<script", "<iframe", "<h1",
                                       "<div", "<font", "<table", "<a", "<style", "<title", "<b", "<br", "<p"};
  // A tag counts only when a space or ">" follows it, so "<bar>" is not "<b" and "<br>" reaches
  // "<br".
  for (std::string_view tag : kTags) {
    if (starts_with_no_case(content, tag) && content.size() > tag.size()) {
      const char after = content[tag.size()];
      if (after == ' ' || after == '>') return "text/html";
    }
  }
  return std::nullopt;
}

// The order matters: fixed signatures first, then RIFF, then the checked binary headers, then
// text.
std::optional<std::string_view> content_type(std::string_view content) {
  for (const Signature& signature : kSignatures) {
    if (has_at(content, signature.offset, signature.bytes)) return signature.type;
  }
  if (auto type = riff_type(content)) return type;
  if (auto type = structured_type(content)) return type;
  return text_type(content);
}

struct Extension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensions = {
    Extension{"css", "text/css"},         Extension{"less", "text/css"},
    Extension{"sass", "text/css"},        Extension{"styl", "text/css"},
    Extension{"csv", "text/csv"},         Extension{"html", "text/html"},
    Extension{"ico", "image/vnd.microsoft.icon"},
    Extension{"js", "text/javascript"},   Extension{"mjs", "text/javascript"},
    Extension{"json", "application/json"}, Extension{"jsonld", "application/ld+json"},
    Extension{"mp4", "video/mp4"},        Extension{"bin", "application/octet-stream"},
    Extension{"rtf", "application/rtf"},  Extension{"svg", "image/svg+xml"},
    Extension{"txt", "text/plain"},
};

// Extensions are matched as written: "a.JS" is no script.
std::string extension_type(std::string_view path) {
  // Only the part after the last dot is compared, and a path without a dot is compared whole.
  // Anything unknown is served as text/html.
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const Extension& known : kExtensions) {
    if (known.extension == extension) return std::string(known.type);
  }
  return "text/html";
}

}  // namespace

std::string mime_type(std::string_view path, std::string_view content) {
  // A ".svg" path skips sniffing, so an SVG that starts with "<?xml" keeps image/svg+xml and is
  // not served as text/xml.
  if (path.ends_with(".svg")) return extension_type(path);
  // Otherwise a sniffed type wins over the extension, so PNG bytes stored as "x.txt" are served as
  // image/png.
  if (const auto type = content_type(content); type && *type != "text/plain") return std::string(*type);
  return extension_type(path);
}

AssetResponse serve(const AssetTable& table, const framework::SecurityConfig& security, std::string_view uri) {
  const std::string path = requested_path(uri);
  const auto resolved = resolve(table, table_key(path));
  if (!resolved) return not_found(path);
  auto bytes = decode_entry(table, *resolved->entry);
  if (!bytes) return not_found(path);

  AssetResponse response;
  response.content_type = mime_type(path, *bytes);
  response.headers.emplace_back("Access-Control-Allow-Origin", framework::kAppOrigin);
  // A page is read as text and its nonce placeholders get fresh numbers. Any other answer
  // the web view will treat as a page gets the policy as well, whatever its extension,
  // but its bytes go out as they are.
  const bool page = resolved->key.ends_with(".html");
  // Nothing is added when no policy is configured. The resolved key decides what is a page, so a
  // fallback to "/index.html" counts as one.
  if ((page || response.content_type == "text/html") && !security.content_security_policy.empty()) {
    // Page text that is not valid UTF-8 is repaired before the header is built, and it is also
    // served in the repaired form.
    if (page && !is_valid_utf8(*bytes)) *bytes = lossy_utf8(*bytes);
    std::string no_placeholders;
    // A sniffed HTML answer that is no page passes an empty text, so no placeholders are looked
    // for in its bytes.
    auto header = compose_csp_header(page ? *bytes : no_placeholders, page_script_hashes(table, resolved->key), security);
    // When the header cannot be built, the answer is withheld rather than served without it.
    if (!header) {
      response.status = 500;
      response.content_type = "text/plain";
      response.body = "page non servie : " + header.error();
      return response;
    }
    response.headers.emplace_back("Content-Security-Policy", std::move(*header));
  }
  response.body = std::move(*bytes);
  return response;
}

}  // namespace qv::context
