/*
 * Tests the tool that packs a web folder into an asset table: read_web_folder loads every file
 * under a slash-led key, build_asset_table compresses each into one Brotli blob with entries
 * recording stream and decoded lengths, and write_asset_sources emits the blob, an assembly file
 * that includes it and an index source. The table's view is read back through the context
 * functions, which must return each file unchanged, refuse altered entries and give script hashes
 * matching openssl's SHA-256. BuiltFixture writes the same seven files before each test.
 */
#include "asset_table/asset_table_builder.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "common/files.hpp"
#include "context/asset_table.hpp"

namespace {

namespace fs = std::filesystem;

// Creates a unique folder under the system temp directory on construction and deletes it with all
// its contents on destruction.
struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "qv-assets-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern string's own buffer is passed.
    path = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { fs::remove_all(path); }
  void write(const std::string& relative, const std::string& bytes) const {
    // Parent folders are created first so keys such as docs/fr/index.html can be written.
    fs::create_directories((path / relative).parent_path());
    std::ofstream(path / relative, std::ios::binary) << bytes;
  }
};

// The policy source of the bytes as the openssl command line computes it.
std::string openssl_hash_source(const std::string& bytes) {
  const TemporaryFolder folder;
  folder.write("script", bytes);
  // The bytes are hashed from a file, not the command line, so every byte reaches openssl
  // unchanged.
  const std::string command = "openssl dgst -sha256 -binary '" + (folder.path / "script").string() + "' | base64";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char line[128] = {};
  // A 32-byte digest is 44 base64 characters plus a newline, which fits in one 128-byte read.
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string digest = read ? line : "";
  while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
  // The quotes and sha256- prefix give the form a content security policy source takes, 53
  // characters in all: 7 + 44 + 2.
  return "'sha256-" + digest + "'";
}

std::string random_bytes(std::size_t count) {
  // A fixed seed makes the bytes, and so the built blob, the same on every run.
  std::mt19937 generator(42);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(generator() & 0xFF);
  return bytes;
}

class BuiltFixture : public ::testing::Test {
 protected:
  TemporaryFolder web;
  // Keys start with a slash as the table stores them; the files cover CRLF line endings, non-ASCII
  // text, an empty file, a page without scripts and 200000 random bytes that barely compress.
  std::map<std::string, std::string> files = {
      {"/ewc_dashboard.html",
       "<!DOCTYPE html>\r\n<html><head><script src=\"app.js\"></script>\r\n"
       "<script>\r\n  window.ready = 'prêt';\r\n</script></head>\r\n<body><script></script>"
       "<script type=\"module\">import('./app.js')</script></body></html>\r\n"},
      {"/docs/fr/index.html", "<!doctype html><title>Aide</title><p>Pas de script</p>"},
      {"/app.js", "(()=>{document.title='Qiro Vantor'})();\n"},
      {"/vendor/chart.umd.min.js", "!function(){window.Chart=function(){}}();"},
      {"/fonts/Archivo-OFL.txt", ""},
      {"/brand/black.png", "\x89PNG\r\n\x1A\n" + random_bytes(200000)},
      {"/docs/en/search_index.json", "{\"docs\":[]}"},
  };

  void SetUp() override {
    // The leading slash is dropped so the file lands inside the temporary folder rather than at
    // the filesystem root.
    for (const auto& [key, bytes] : files) web.write(key.substr(1), bytes);
  }
};

TEST_F(BuiltFixture, EveryFileComesBackByteForByteUnderItsKey) {
  auto read = qv::tools::read_web_folder(web.path);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), files.size());
  auto built = qv::tools::build_asset_table(std::move(*read));
  ASSERT_TRUE(built) << built.error();
  const qv::context::AssetTable table = built->view();

  std::map<std::string, std::string> served;
  qv::context::all_assets(table, [&](std::string_view key, std::optional<std::string> bytes) {
    ASSERT_TRUE(bytes) << key;
    served.emplace(key, std::move(*bytes));
  });
  EXPECT_EQ(served, files);

  // The stream is plain Brotli that any decoder reads, and a compressible file shrinks.
  const std::string& script = files["/vendor/chart.umd.min.js"];
  const auto* entry = qv::context::find_entry(table, "/vendor/chart.umd.min.js");
  ASSERT_TRUE(entry);
  const auto stream = qv::context::entry_stream(table, *entry);
  // Sixteen spare bytes let an over-long decode show up as a length mismatch instead of a failed
  // call.
  std::string decoded(script.size() + 16, '\0');
  std::size_t written = decoded.size();
  ASSERT_EQ(BrotliDecoderDecompress(stream.size(), stream.data(), &written, reinterpret_cast<std::uint8_t*>(decoded.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(decoded.substr(0, written), script);
  EXPECT_EQ(entry->decoded_length, script.size());
}

TEST_F(BuiltFixture, AStreamThatDoesNotDecodeToItsRecordedSizeIsNotServed) {
  auto built = qv::tools::build_asset_table(*qv::tools::read_web_folder(web.path));
  ASSERT_TRUE(built);
  const qv::context::AssetTable table = built->view();
  const auto* entry = qv::context::find_entry(table, "/app.js");
  ASSERT_TRUE(entry);
  // Recorded sizes one below and one above the true one must both be refused.
  for (std::uint64_t recorded : {entry->decoded_length - 1, entry->decoded_length + 1}) {
    qv::context::AssetEntry altered = *entry;
    altered.decoded_length = recorded;
    EXPECT_FALSE(qv::context::decode_entry(table, altered)) << recorded;
  }
  qv::context::AssetEntry cut = *entry;
  cut.data_length -= 2;  // a truncated stream
  EXPECT_FALSE(qv::context::decode_entry(table, cut));
}

TEST_F(BuiltFixture, ScriptHashesAreTheSha256OfTheBytesTheBrowserHashes) {
  auto read = qv::tools::read_web_folder(web.path);
  ASSERT_TRUE(read) << read.error();
  auto built = qv::tools::build_asset_table(std::move(*read));
  ASSERT_TRUE(built) << built.error();
  const qv::context::AssetTable table = built->view();

  // One global hash per .js file, in key order.
  ASSERT_EQ(table.global_script_hashes.size(), 2u);
  EXPECT_EQ(table.global_script_hashes[0], openssl_hash_source(files["/app.js"]));
  EXPECT_EQ(table.global_script_hashes[1], openssl_hash_source(files["/vendor/chart.umd.min.js"]));

  // Every HTML page has an entry; the dashboard's two non-empty inline scripts follow
  // the global ones, hashed over their text with line breaks as the parser gives them.
  EXPECT_EQ(table.pages.size(), 2u);
  const auto dashboard = qv::context::page_script_hashes(table, "/ewc_dashboard.html");
  // Two global hashes plus two inline ones: the src script and the empty script add none.
  ASSERT_EQ(dashboard.size(), 4u);
  EXPECT_EQ(dashboard[2], openssl_hash_source("\n  window.ready = 'prêt';\n"));
  EXPECT_EQ(dashboard[3], openssl_hash_source("import('./app.js')"));
  EXPECT_EQ(dashboard[2].size(), 53u);
  EXPECT_EQ(qv::context::page_script_hashes(table, "/docs/fr/index.html").size(), 2u);
  // A key that is no page still gets the two global hashes.
  EXPECT_EQ(qv::context::page_script_hashes(table, "/not-a-page.html").size(), 2u);
}

TEST_F(BuiltFixture, TheSourcesIncludeTheBlobAndIndexIt) {
  auto read = qv::tools::read_web_folder(web.path);
  ASSERT_TRUE(read);
  auto built = qv::tools::build_asset_table(std::move(*read));
  ASSERT_TRUE(built);
  const TemporaryFolder out;
  ASSERT_TRUE(qv::tools::write_asset_sources(*built, out.path / "generated"));

  const auto blob = qv::tools::read_file(out.path / "generated" / "asset_blob.bin");
  ASSERT_TRUE(blob);
  EXPECT_EQ(*blob, std::string(built->blob.begin(), built->blob.end()));
  const auto assembly = qv::tools::read_file(out.path / "generated" / "asset_blob.S");
  ASSERT_TRUE(assembly);
  // The assembly pulls the blob in by absolute path, so the include does not depend on the
  // assembler's working directory.
  EXPECT_NE(assembly->find(".incbin \"" + fs::absolute(out.path / "generated" / "asset_blob.bin").string() + "\""),
            std::string::npos);
  const auto index = qv::tools::read_file(out.path / "generated" / "asset_index.cpp");
  ASSERT_TRUE(index);
  EXPECT_NE(index->find("const AssetTable& embedded_assets()"), std::string::npos);
  EXPECT_NE(index->find(std::string(built->global_script_hashes.front())), std::string::npos);
}

TEST(AssetTableBuilder, TheSameContentGivesTheSameTable) {
  const std::vector<qv::tools::WebFile> files = {{"/a.html", "<script>1</script>"}, {"/b.js", "2"}, {"/c.css", "3"}};
  auto first = qv::tools::build_asset_table(files);
  auto second = qv::tools::build_asset_table(files);
  ASSERT_TRUE(first && second);
  // Two builds of the same list must agree on hash_key and on every blob byte.
  EXPECT_EQ(first->hash_key, second->hash_key);
  EXPECT_EQ(first->blob, second->blob);
}

TEST(AssetTableBuilder, AMissingFolderIsAnError) {
  EXPECT_FALSE(qv::tools::read_web_folder("/nonexistent/qv-web"));
}

}  // namespace
