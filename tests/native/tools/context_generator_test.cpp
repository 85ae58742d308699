/*
 * Tests the build-time tool that turns the project's JSON configuration into C++ sources. JSON is
 * parsed strictly, ${NAME} settings are filled into every string, host settings are checked as
 * bare host names and the updater key file is checked as a minisign public key. The
 * ContextGeneration fixture copies app.json, permissions.json and capability.json from config/
 * into a temporary folder after an edit, runs generate_context_sources on them, and reads the
 * generated header and source back. Each refusal case changes one thing in the project's own
 * configuration, which must otherwise generate.
 */
#include "configuration/context_generator.hpp"

#include <gtest/gtest.h>

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "common/files.hpp"

#include "../updater/public_key_cases.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Unique folder under the system temp directory, removed with its contents when the test ends.
struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "qv-config-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { fs::remove_all(path); }
};

// The four host settings a build must give; tests erase or alter one to see generation refused.
std::map<std::string, std::string> host_settings() {
  return {{"QV_MAKER_HOST", "maker.test"},
          {"QV_TIMING_API_HOST", "timing.test"},
          {"QV_FSBK_LIVE_TIMING_HOST", "fsbk.test"},
          {"QV_PROMOSPORT_LIVE_TIMING_HOST", "promosport.test"}};
}

TEST(StrictJson, RefusesAKeyWrittenTwiceInOneObject) {
  EXPECT_FALSE(qv::tools::parse_strict_json(R"({"a": 1, "a": 2})"));
  EXPECT_FALSE(qv::tools::parse_strict_json(R"({"x": {"b": 1, "b": 2}})"));
  EXPECT_FALSE(qv::tools::parse_strict_json(R"({"x": )"));
  // The same key in sibling objects and in separate array elements is allowed; only a repeat
  // inside one object is refused.
  const auto siblings = qv::tools::parse_strict_json(R"({"x": {"a": 1}, "a": 2, "l": [{"a": 1}, {"a": 2}]})");
  ASSERT_TRUE(siblings) << siblings.error();
  EXPECT_EQ(siblings->begin().key(), "x");  // key order is kept
}

TEST(BuildSettings, AreFilledIntoEveryTextAndMustAllExist) {
  auto document = *qv::tools::parse_strict_json(R"({"u": ["https://${A}/p?${B}"], "o": {"k": "${A}"}, "n": 1})");
  ASSERT_TRUE(qv::tools::fill_settings(document, {{"A", "host.test"}, {"B", "x"}}));
  // Every ${NAME} inside every string, nested in arrays or objects, is replaced; the number is
  // left as it was.
  EXPECT_EQ(document.dump(), R"({"u":["https://host.test/p?x"],"o":{"k":"host.test"},"n":1})");
  // An unknown name and a ${ with no closing brace both make filling fail.
  auto unknown = *qv::tools::parse_strict_json(R"({"u": "${C}"})");
  EXPECT_FALSE(qv::tools::fill_settings(unknown, {{"A", "a"}}));
  auto unclosed = *qv::tools::parse_strict_json(R"({"u": "${A"})");
  EXPECT_FALSE(qv::tools::fill_settings(unclosed, {{"A", "a"}}));
}

TEST(BuildSettings, HostNamesCannotCarryAnythingButAHost) {
  // Lowercase labels of letters, digits and inner hyphens, joined by single dots, pass.
  for (const char* good : {"vantor.marlune.example", "a-b.c1", "localhost", "x.y.z"}) {
    EXPECT_TRUE(qv::tools::check_host_name(good)) << good;
  }
  // Refused: empty, capitals, empty labels, a label starting or ending with a hyphen, a trailing
  // dot, and anything that could add a port, path, scheme, blank or extra policy source.
  for (const char* bad : {"", "Maker.example", "a..b", "-a.b", "a-.b", "a b", "a.b;c", "a.b/path", "a.b:443", ".", "a.",
                          "a.b 'unsafe-inline'", "https://a.b"}) {
    EXPECT_FALSE(qv::tools::check_host_name(bad)) << bad;
  }
}

TEST(UpdaterKey, AThrowawayMinisignKeyBecomesItsBase64File) {
  const TemporaryFolder folder;
  // -W makes a key pair without a password, so the command runs without prompting.
  const std::string command = "minisign -G -W -p '" + (folder.path / "k.pub").string() + "' -s '" +
                              (folder.path / "k.key").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "minisign is needed for this test";
  const auto file = qv::tools::read_file(folder.path / "k.pub");
  ASSERT_TRUE(file);
  const auto key = qv::tools::minisign_public_key(*file);
  ASSERT_TRUE(key) << key.error();
  // The key is the whole public key file in standard base64, 152 characters long, and decodes back
  // to the file byte for byte.
  EXPECT_EQ(key->size(), 152u);
  std::string decoded(file->size(), '\0');
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), key->data(),
                              key->size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(decoded.substr(0, length), *file);

  // Every malformed public key file shared with the updater tests must be refused.
  for (const char* bad : kBadPublicKeyFiles) {
    EXPECT_FALSE(qv::tools::minisign_public_key(bad)) << bad;
  }
}

class ContextGeneration : public ::testing::Test {
 protected:
  TemporaryFolder folder;

  using Edit = std::function<void(ordered_json&)>;

  // Writes the project's file of config/ after `edit` into the test's folder.
  fs::path edited(std::string_view name, const Edit& edit) {
    // The file is read from the source tree each time, so every case starts from the project's
    // real configuration.
    auto document = *qv::tools::parse_strict_json(*qv::tools::read_file(fs::path(QV_SOURCE_DIR "/config") / name));
    edit(document);
    const fs::path file = folder.path / name;
    EXPECT_TRUE(qv::tools::write_file(file, document.dump(2)));
    return file;
  }

  // Runs the generator on the project's configuration, catalogue and capability after the edits.
  qv::Result<void> generate(const Edit& edit, std::map<std::string, std::string> settings = host_settings(),
                            const Edit& edit_permissions = [](ordered_json&) {},
                            const Edit& edit_capability = [](ordered_json&) {}) {
    // The updater key is a throwaway test key, outputs go to out under the test's folder, and the
    // global interfaces list is the project's own.
    return qv::tools::generate_context_sources({edited("app.json", edit), QV_SOURCE_DIR,
                                                QV_SOURCE_DIR "/tests/native/tools/data/throwaway-updater.pub", std::move(settings),
                                                folder.path / "out", edited("permissions.json", edit_permissions),
                                                edited("capability.json", edit_capability),
                                                QV_SOURCE_DIR "/config/global-interfaces/interfaces.json"});
  }
};

TEST_F(ContextGeneration, WritesTheConfigurationWithItsSettingsFilledIn) {
  const auto done = generate([](ordered_json&) {});
  ASSERT_TRUE(done) << done.error();
  const auto header = qv::tools::read_file(folder.path / "out" / "context_configuration.hpp");
  const auto source = qv::tools::read_file(folder.path / "out" / "context_configuration.cpp");
  ASSERT_TRUE(header && source);
  EXPECT_NE(header->find("kMakerHost = \"maker.test\""), std::string::npos);
  EXPECT_NE(header->find("kLiveTimingHosts = {\"fsbk.test\", \"promosport.test\"}"), std::string::npos);
  EXPECT_NE(source->find("https://maker.test/updater/latest.json"), std::string::npos);
  EXPECT_NE(source->find("connect-src 'self' https://maker.test wss://maker.test https://timing.test"),
            std::string::npos);
  // Cuts kConfiguration's text from its name to the first ";\n" after it, so no ${ left anywhere
  // in it shows every setting was substituted.
  const std::size_t start = source->find("kConfiguration = ");
  const std::string configuration = source->substr(start, source->find(";\n", start) - start);
  EXPECT_EQ(configuration.find("${"), std::string::npos) << "every setting is filled in";
}

TEST_F(ContextGeneration, RefusesAConfigurationTheProgramCouldNotUse) {
  struct Case {
    const char* what;
    std::function<void(ordered_json&)> edit;
  };
  const Case cases[] = {
      {"an unknown top-level key", [](ordered_json& c) { c["windowz"] = 1; }},
      {"an unknown window field", [](ordered_json& c) { c["app"]["windows"][0]["colour"] = "red"; }},
      {"a window field of the wrong type", [](ordered_json& c) { c["app"]["windows"][0]["width"] = "1600"; }},
      {"a version that is not semantic", [](ordered_json& c) { c["version"] = "4.1"; }},
      {"an updater endpoint over http", [](ordered_json& c) { c["plugins"]["updater"]["endpoints"][0] = "http://x.test/u"; }},
      {"an updater key that is not one", [](ordered_json& c) { c["plugins"]["updater"]["pubkey"] = "bm90IGEga2V5"; }},
      {"a missing icon", [](ordered_json& c) { c["bundle"]["icons"].push_back("icons/missing.png"); }},
      {"a setting no build gives", [](ordered_json& c) { c["app"]["security"]["contentSecurityPolicy"][0] = "${QV_X}"; }},
      {"a policy directive with a semicolon",
       [](ordered_json& c) { c["app"]["security"]["contentSecurityPolicy"][0] = "default-src 'self'; x"; }},
      {"an unknown package key", [](ordered_json& c) { c["package"]["homepage"] = "x"; }},
  };
  // Each edit alone must make generation fail.
  for (const Case& test : cases) EXPECT_FALSE(generate(test.edit)) << test.what;

  const auto keep = [](ordered_json&) {};
  // The remaining checks edit the capability, the permission catalogue or the build settings
  // instead of app.json.
  EXPECT_FALSE(generate(keep, host_settings(), keep, [](ordered_json& c) { c["permissions"].push_back("shell:allow-run"); }))
      << "a capability naming a permission the catalogue lacks";
  EXPECT_FALSE(generate(keep, host_settings(), [](ordered_json& p) { p["core"]["default"].push_back("core:nowhere:default"); }))
      << "a set whose member the catalogue lacks";
  EXPECT_FALSE(generate(keep, host_settings(), [](ordered_json& p) { p["shell"]["scopes"] = ordered_json::array(); }))
      << "an unknown key in a manifest";

  auto without_timing = host_settings();
  without_timing.erase("QV_TIMING_API_HOST");
  EXPECT_FALSE(generate([](ordered_json&) {}, without_timing)) << "a missing host setting";
  auto injected = host_settings();
  // A space would let a host setting add a source such as 'unsafe-eval' to the policy, so the host
  // check must refuse it.
  injected["QV_MAKER_HOST"] = "maker.test 'unsafe-eval'";
  EXPECT_FALSE(generate([](ordered_json&) {}, injected)) << "a host setting that would widen the policy";
}

}  // namespace
