#include "context/asset_serving.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include "asset_table/asset_table_builder.hpp"
#include "asset_table/inline_scripts.hpp"
#include "context/app_context.hpp"
#include "context/utf8.hpp"

namespace {

using qv::framework::AssetResponse;

const qv::framework::SecurityConfig kSecurity{"default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'",
                                              {"style-src"}, false};

std::optional<std::string> header(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

class FixtureTable : public ::testing::Test {
 protected:
  static inline const std::map<std::string, std::string> kFiles = {
      {"/ewc_dashboard.html",
       "<!doctype html><html><head><script src=\"app.js\"></script></head><body><script>boot()</script></body></html>"},
      {"/app.js", "boot=()=>{}"},
      {"/docs/fr/index.html", "<!doctype html><title>Aide</title><script>help()</script>"},
      {"/docs/en/04-3-interface-overview.html", "<!DOCTYPE html><p>Overview</p>"},
      {"/vendor/chart.umd.min.js", "window.Chart=function(){}"},
      {"/café menu.txt", "menu du jour"},
      {"/notes.map", "{\"version\":3}"},
      {"/nonce.html", "<script nonce=\"__QV_SCRIPT_NONCE__\"></script>"},
      // Served as text/html for its unknown extension, yet no page: its bytes stay as they are.
      {"/raw.map", "{\"x\":\"\xFF\"} __QV_SCRIPT_NONCE__"},
  };
  qv::tools::BuiltAssetTable built = [] {
    std::vector<qv::tools::WebFile> files;
    for (const auto& [key, bytes] : kFiles) files.push_back({key, bytes});
    return std::move(*qv::tools::build_asset_table(files));
  }();

  AssetResponse get(std::string_view uri) const { return qv::context::serve(built.view(), kSecurity, uri); }
};

TEST_F(FixtureTable, RequestsResolveThroughNormalisationAndFallbacks) {
  struct Case {
    const char* uri;
    const char* key;  // the file served, or nullptr for a miss
    const char* missing_path = "";
  };
  const Case cases[] = {
      {"qiro://localhost/ewc_dashboard.html", "/ewc_dashboard.html"},
      {"qiro://localhost/ewc_dashboard.html?x=1#top", "/ewc_dashboard.html"},
      {"qiro://localhost/vendor/chart.umd.min.js?x=1#top", "/vendor/chart.umd.min.js"},
      {"qiro://localhost/app.js#a?b", "/app.js"},
      {"qiro://localhost/app.js/", "/app.js"},
      {"qiro://localhost/docs/fr/", "/docs/fr/index.html"},
      {"qiro://localhost/docs/fr", "/docs/fr/index.html"},
      {"qiro://localhost/docs/en/04-3-interface-overview", "/docs/en/04-3-interface-overview.html"},
      {"qiro://localhost//docs/./fr//index.html", "/docs/fr/index.html"},
      {"qiro://localhost/docs\\fr\\index.html", "/docs/fr/index.html"},
      {"qiro://localhost/caf%C3%A9%20menu.txt", "/café menu.txt"},
      {"qiro://localhost/%61pp.js", "/app.js"},
      {"qiro://localhost/docs/fr/../../app.js", nullptr, "docs/fr/../../app.js"},
      {"qiro://localhost/%2e%2e/app.js", nullptr, "../app.js"},
      {"qiro://localhost/..\\app.js", nullptr, "..\\app.js"},
      {"qiro://localhost/caf%C3", nullptr, "caf\xEF\xBF\xBD"},
      {"qiro://localhost/100%", nullptr, "100%"},
      {"qiro://localhost/missing.js", nullptr, "missing.js"},
      {"qiro://localhost", nullptr, "index.html"},
      {"qiro://localhost/", nullptr, "index.html"},
      {"qiro://localhost?x=1", nullptr, "index.html"},
      {"", nullptr, "index.html"},
      {"http://127.0.0.1/app.js", nullptr, "index.html"},
      {"qiro://localhost.evil.test/app.js", nullptr, "index.html"},
  };
  for (const Case& test : cases) {
    const AssetResponse response = get(test.uri);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "qiro://localhost") << test.uri;
    if (test.key) {
      EXPECT_EQ(response.status, 200) << test.uri;
      EXPECT_EQ(response.body, kFiles.at(test.key)) << test.uri;
    } else {
      EXPECT_EQ(response.status, 500) << test.uri;
      EXPECT_EQ(response.content_type, "text/plain") << test.uri;
      EXPECT_EQ(response.body, std::string("asset not found: ") + test.missing_path) << test.uri;
      EXPECT_FALSE(header(response, "Content-Security-Policy")) << test.uri;
    }
  }
}

TEST_F(FixtureTable, EveryTextHtmlAnswerCarriesThePolicyWithThePagesHashes) {
  struct Case {
    const char* uri;
    const char* type;
    std::size_t hashes;  // script hashes in script-src, or npos for no policy
  };
  constexpr std::size_t kNone = std::string::npos;
  const Case cases[] = {
      {"qiro://localhost/ewc_dashboard.html", "text/html", 3},  // two script files, one inline script
      {"qiro://localhost/docs/fr/", "text/html", 3},
      {"qiro://localhost/docs/en/04-3-interface-overview", "text/html", 2},
      {"qiro://localhost/notes.map", "text/html", 2},  // an unknown extension is still a page
      {"qiro://localhost/app.js", "text/javascript", kNone},
      {"qiro://localhost/caf%C3%A9%20menu.txt", "text/plain", kNone},
  };
  for (const Case& test : cases) {
    const AssetResponse response = get(test.uri);
    EXPECT_EQ(response.content_type, test.type) << test.uri;
    const auto policy = header(response, "Content-Security-Policy");
    if (test.hashes == kNone) {
      EXPECT_FALSE(policy) << test.uri;
      continue;
    }
    ASSERT_TRUE(policy) << test.uri;
    const std::size_t start = policy->find("script-src 'self' ");
    ASSERT_NE(start, std::string::npos) << *policy;
    const std::string script_src = policy->substr(start, policy->find(';', start) - start);
    EXPECT_EQ(static_cast<std::size_t>(std::count(script_src.begin(), script_src.end(), ' ')), test.hashes + 1)
        << script_src;
    EXPECT_NE(policy->find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  }
  const std::string dashboard = *header(get("qiro://localhost/ewc_dashboard.html"), "Content-Security-Policy");
  EXPECT_NE(dashboard.find(qv::tools::script_hash_source("boot()")), std::string::npos);
}

TEST_F(FixtureTable, NoncePlaceholdersAreFreshOnEveryRequest) {
  const AssetResponse first = get("qiro://localhost/nonce.html");
  const AssetResponse second = get("qiro://localhost/nonce.html");
  std::smatch one, two;
  const std::regex nonce(R"re(nonce="(\d+)")re");
  ASSERT_TRUE(std::regex_search(first.body, one, nonce)) << first.body;
  ASSERT_TRUE(std::regex_search(second.body, two, nonce)) << second.body;
  EXPECT_NE(one[1], two[1]);
  EXPECT_NE(header(first, "Content-Security-Policy")->find("'nonce-" + one[1].str() + "'"), std::string::npos);
}

TEST_F(FixtureTable, AnAssetServedAsTextHtmlThatIsNoPageKeepsItsBytesAndGetsThePolicy) {
  const AssetResponse response = get("qiro://localhost/raw.map");
  EXPECT_EQ(response.content_type, "text/html");
  EXPECT_EQ(response.body, kFiles.at("/raw.map"));
  const auto policy = header(response, "Content-Security-Policy");
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->find("'nonce-"), std::string::npos) << *policy;
}

TEST(MimeType, ComesFromSvgThenTheContentThenTheExtension) {
  struct Case {
    const char* path;
    std::string content;
    const char* type;
  };
  const Case cases[] = {
      {"brand/yamaha.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"docs/sitemap.xml", "<?xml version=\"1.0\"?><urlset/>", "text/xml"},
      {"docs/sitemap.xml.gz", "\x1F\x8B\x08\x00", "application/gzip"},
      {"fonts/archivo-400.woff2", "wOF2\x00\x01", "application/font-woff"},
      {"brand/honda.png", "\x89PNG\r\n\x1A\n....", "image/png"},
      {"brand/metiss-01.jpg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"docs/fr/shot.webp", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
      {"icons/icon.ico", std::string("\x00\x00\x01\x00\x01\x00", 6), "image/vnd.microsoft.icon"},
      {"docs/fr", "<!DOCTYPE html><p>", "text/html"},
      {"page.txt", "  <html><body>", "text/html"},
      {"app.js.map", "{\"version\":3}", "text/html"},
      {"noextension", "plain words", "text/html"},
      {"fonts/Archivo-OFL.txt", "Copyright 2020 The Archivo Project", "text/plain"},
      {"letters.txt", "BM is a brand, MZ a code", "text/plain"},
      {"style.css", "body{margin:0}", "text/css"},
      {"theme.less", "@a: 1;", "text/css"},
      {"app.js", "!function(){}()", "text/javascript"},
      {"tool.js", "#!/usr/bin/env node\n", "text/javascript"},
      {"module.mjs", "export {}", "text/javascript"},
      // Extensions match as written.
      {"module.MJS", "export {}", "text/html"},
      {"style.Css", "body{margin:0}", "text/html"},
      {"logo.SVG", "<?xml version=\"1.0\"?><svg/>", "text/xml"},
      {"docs/search_index.json", "{\"docs\":[]}", "application/json"},
      {"data.jsonld", "{}", "application/ld+json"},
      {"table.csv", "a;b", "text/csv"},
      {"EULA_installer.rtf", "{\\rtf1\\ansi}", "application/rtf"},
      {"clip.mp4", "....ftypisom", "video/mp4"},
      {"blob.bin", "\x01\x02", "application/octet-stream"},
      {"run", "#!/bin/sh\necho", "text/x-shellscript"},
      {"doc.pdf", "%PDF-1.7", "application/pdf"},
  };
  for (const Case& test : cases) EXPECT_EQ(qv::context::mime_type(test.path, test.content), test.type) << test.path;
}

// The program's own table, served through the context's resolver.
class EmbeddedTable : public ::testing::Test {
 protected:
  static inline const std::filesystem::path kWeb = QV_BINARY_DIR "/web";
  qv::framework::ApplicationContext context = *qv::context::build_app_context();
};

TEST_F(EmbeddedTable, ServesEveryBuiltFileBackByteForByte) {
  auto files = qv::tools::read_web_folder(kWeb);
  ASSERT_TRUE(files) << files.error();
  ASSERT_FALSE(files->empty());
  std::size_t scripts = 0, pages = 0;
  for (const auto& file : *files) {
    const AssetResponse response = context.assets("qiro://localhost" + file.key);
    ASSERT_EQ(response.status, 200) << file.key;
    // Pages carry no nonce placeholder, so they come back unchanged too.
    EXPECT_TRUE(response.body == file.bytes) << file.key;
    scripts += file.key.ends_with(".js");
    pages += file.key.ends_with(".html");
  }
  const auto& table = qv::context::embedded_assets();
  EXPECT_EQ(table.assets.size(), files->size());
  EXPECT_EQ(table.global_script_hashes.size(), scripts);
  EXPECT_EQ(table.pages.size(), pages);
}

TEST_F(EmbeddedTable, TheApplicationPagesPolicyListsEveryScriptHashAndScriptsCarryNone) {
  const AssetResponse page = context.assets("qiro://localhost/ewc_dashboard.html");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
  const auto policy = header(page, "Content-Security-Policy");
  ASSERT_TRUE(policy);
  EXPECT_EQ(std::count(policy->begin(), policy->end(), ';'), 8) << "nine directives";
  EXPECT_NE(policy->find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  EXPECT_EQ(policy->find("'nonce-"), std::string::npos);

  const auto inline_scripts = qv::tools::inline_scripts(qv::context::lossy_utf8(page.body));
  ASSERT_TRUE(inline_scripts);
  const auto hashes = qv::context::page_script_hashes(qv::context::embedded_assets(), "/ewc_dashboard.html");
  EXPECT_EQ(hashes.size(), qv::context::embedded_assets().global_script_hashes.size() + inline_scripts->size());
  std::string expected = "script-src 'self'";
  for (std::string_view hash : hashes) expected += " " + std::string(hash);
  EXPECT_NE(policy->find(expected + ";"), std::string::npos) << *policy;

  const AssetResponse script = context.assets("qiro://localhost/app.js");
  EXPECT_EQ(script.content_type, "text/javascript");
  EXPECT_FALSE(header(script, "Content-Security-Policy"));
}

}  // namespace
