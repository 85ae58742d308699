#pragma once

#include <string>
#include <string_view>

#include "context/asset_table.hpp"
#include "framework/application_context.hpp"
#include "framework/asset_protocol.hpp"

namespace qv::context {

// The MIME type of an answer: ".svg" from the extension alone, otherwise from the
// content's leading bytes when they are a known file signature, otherwise from the
// extension (everything after the path's last ".", matched exactly as written),
// "text/html" when it is unknown.
std::string mime_type(std::string_view path, std::string_view content);

// Answers one request of the application's scheme from the table: the path is cut at
// "?" or "#", loses one trailing "/", is percent-decoded and normalised into a table
// key, and looked up as it is, with ".html", with "/index.html", then as "index.html".
// A miss is status 500 "asset not found: <path>". Every text/html answer carries the
// content-security policy with the page's hashes; only a page (a ".html" key) is read as
// text and gets fresh nonces, every other asset is served byte for byte. Nothing is
// cached. Pure and thread-safe: the framework and the test server both answer through it.
framework::AssetResponse serve(const AssetTable& table, const framework::SecurityConfig& security,
                               std::string_view uri);

}  // namespace qv::context
