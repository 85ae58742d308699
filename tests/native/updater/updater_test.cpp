// The updater end to end below the command channel: the manifest and the package come
// from an HTTPS stand-in whose certificate only a throwaway authority vouches for; keys,
// packages and signatures are made by the minisign tool, as the release build makes them.
#include "updater/updater.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "https_test_server.hpp"
#include "public_key_cases.hpp"
#include "temporary_folder.hpp"
#include "updater/minisign.hpp"
#include "updater/transfer.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace qv::updater;

constexpr const char* kHost = "updates.vantor.test";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_all(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL, so the buffer starts one byte long: 3 input bytes
  // need 4 characters but get a 5-byte buffer.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Trims the string at the NUL sodium wrote, leaving only the encoded characters.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// The subshell lets one redirection silence every part of a compound command. The result is true
// only when std::system reports status 0.
bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// A key pair of the minisign tool, without a password.
struct MinisignKey {
  explicit MinisignKey(const fs::path& folder, std::string name)
      : public_file(folder / (name + ".pub")), secret_file(folder / (name + ".key")) {
    // made records whether the tool succeeded. SetUp and the key test stop early on failure
    // instead of signing with files that do not exist.
    made = run("minisign -G -W -p '" + public_file.string() + "' -s '" + secret_file.string() + "'");
  }
  // The signature file of the package, as the manifest carries it (Base64 of the file).
  std::string sign(const fs::path& package, std::string_view trusted, bool legacy) const {
    const fs::path signature = package.string() + ".minisig";
    // The old signature is removed first, so a failed run returns an empty string rather than a
    // stale signature from an earlier call.
    fs::remove(signature);
    // -l asks for the legacy signature form. -t sets the trusted comment, which verification
    // compares with the offered version and platform.
    const bool signed_ok = run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret_file.string() +
                               "' -t '" + std::string(trusted) + "' -x '" + signature.string() + "' -m '" +
                               package.string() + "'");
    // An empty string marks failure; serve_release expects it non-empty.
    return signed_ok ? read_all(signature) : std::string();
  }
  PublicKey key() const { return *parse_public_key(read_all(public_file)); }
  fs::path public_file, secret_file;
  bool made = false;
};

// A build of the program: a folder holding the executable, packed as the release packs it.
std::string pack_build(const fs::path& work, std::string_view version, std::size_t padding = 0) {
  const fs::path tree = work / ("build-" + std::string(version));
  fs::create_directories(tree);
  // The build is a script that prints its version, so running the installed program shows which
  // build is in place.
  write_all(tree / "qiro-vantor", "#!/bin/sh\necho " + std::string(version) + "\n");
  fs::permissions(tree / "qiro-vantor", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  // Random bytes do not compress, so padding grows the package by about that many bytes and gives
  // the progress test a download of several mebibytes.
  if (padding > 0) run("head -c " + std::to_string(padding) + " /dev/urandom > '" + (tree / "data.bin").string() + "'");
  const fs::path package = work / ("qiro-vantor-" + std::string(version) + ".tar.gz");
  // Using -C with "." packs the tree's contents, so the program sits at the archive's top level.
  EXPECT_TRUE(run("tar -czf '" + package.string() + "' -C '" + tree.string() + "' ."));
  return package.string();
}

// The stand-in: a manifest and package bytes per path, each answer changeable by the test.
class MakerStandIn {
 public:
  // certificates_, mutex_ and answers_ are declared before server_. They therefore exist before
  // the server can call answer, and server_ is destroyed before any of them.
  MakerStandIn()
      : certificates_({kHost}), server_(certificates_, [this](const TestRequest& request) { return answer(request); }) {}

  void put(std::string path, TestResponse response) {
    // The server answers on its own thread, so put and answer both lock mutex_. A later put for
    // the same path replaces the earlier answer.
    std::lock_guard lock(mutex_);
    answers_[std::move(path)] = std::move(response);
  }
  void put_json(std::string path, const json& body) { put(std::move(path), http_answer("200 OK", body.dump())); }
  std::string origin() const { return "https://" + std::string(kHost) + ":" + std::to_string(server_.port()); }
  std::size_t requests_for(std::string_view path) const {
    std::size_t count = 0;
    // Only exact target matches count, which lets tests prove that some path was never fetched.
    for (const TestRequest& request : server_.requests()) count += request.target == path;
    return count;
  }
  bool ok() const { return certificates_.ok(); }

  // current is 4.1.0, the version the fixture's program prints. trusted_roots holds only the
  // throwaway authority. The one-second stall_limit makes a stalled transfer fail quickly.
  UpdaterSettings settings(const PublicKey& key, const fs::path& program_folder) const {
    UpdaterSettings settings;
    settings.endpoints = {origin() + "/updater/latest.json"};
    settings.key = key;
    settings.current = *qv::framework::parse_semantic_version("4.1.0");
    settings.current_text = "4.1.0";
    settings.trusted_roots = read_all(certificates_.authority());
    settings.resolve = {std::string(kHost) + ":" + std::to_string(server_.port()) + ":127.0.0.1"};
    settings.stall_limit = std::chrono::seconds(1);
    // The install place is the folder passed in, so a test can point the updater at a folder it
    // must refuse.
    settings.place = [program_folder]() -> qv::Result<InstallPlace> {
      return InstallPlace{program_folder, "qiro-vantor"};
    };
    return settings;
  }

 private:
  TestResponse answer(const TestRequest& request) {
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(request.target);
    // Paths with no registered answer get a 404 with a JSON error body.
    if (found == answers_.end()) return http_answer("404 Not Found", "{\"error\":\"not found\"}");
    return found->second;
  }

  TestCertificates certificates_;
  std::mutex mutex_;
  std::map<std::string, TestResponse> answers_;
  HttpsTestServer server_;
};

class UpdaterTest : public ::testing::Test {
 public:
  // The keys, certificates and server are built with the fixture. SetUp only reports a missing
  // tool, then lays down the 4.1.0 program that an install must replace or leave alone.
  void SetUp() override {
    ASSERT_TRUE(stand_in.ok()) << "openssl is needed for this test";
    ASSERT_TRUE(maker.made && stranger.made) << "minisign is needed for this test";
    program = folder.path() / "opt" / "qiro-vantor";
    fs::create_directories(program);
    write_all(program / "qiro-vantor", "#!/bin/sh\necho 4.1.0\n");
    fs::permissions(program / "qiro-vantor", fs::perms::owner_all);
  }

  // Serves a signed 4.1.1 package and its manifest; answers the manifest's signature text.
  std::string serve_release(std::string version = "4.1.1", bool legacy = false, std::size_t padding = 0,
                            const MinisignKey* signer = nullptr, std::string trusted = "") {
    // Every call packs into the same work folder and overwrites package and package_path, so the
    // fixture always holds the last package served.
    package_path = pack_build(folder.path(), version, padding);
    package = read_all(package_path);
    // The default trusted comment names the served version and linux-x86_64. Cases pass a
    // different comment to get a signature for the wrong version or platform.
    if (trusted.empty()) trusted = "version:" + version + " platform:linux-x86_64";
    // Without a signer, maker signs; its public key is the one the settings carry.
    const std::string signature = (signer ? *signer : maker).sign(package_path, trusted, legacy);
    EXPECT_FALSE(signature.empty());
    stand_in.put("/pkg/qiro-vantor.tar.gz", http_answer("200 OK", package));
    // The signature field is Base64 of the whole .minisig file, comment lines included.
    manifest = {{"version", version},
                {"notes", "Nouveautés de la " + version},
                {"pub_date", "2027-01-10T08:00:00Z"},
                {"platforms",
                 {{"linux-x86_64", {{"url", stand_in.origin() + "/pkg/qiro-vantor.tar.gz"}, {"signature", base64(signature)}}}}}};
    stand_in.put_json("/updater/latest.json", manifest);
    // The raw signature text is returned so a case can edit it and serve the manifest again.
    return signature;
  }

  // Runs the installed program through popen and returns what it printed. An empty string means it
  // could not be started.
  std::string run_program() const {
    std::string output;
    if (FILE* pipe = ::popen(("'" + (program / "qiro-vantor").string() + "'").c_str(), "r")) {
      char buffer[64];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      ::pclose(pipe);
    }
    return output;
  }

  TemporaryFolder folder;
  MinisignKey maker{folder.path(), "maker"};
  MinisignKey stranger{folder.path(), "stranger"};
  MakerStandIn stand_in;
  fs::path program;
  std::string package_path, package;
  json manifest;
};

TEST(UpdaterKeys, TheRunTimeReaderTakesTheToolsKeysAndRefusesWhatTheBuildRefuses) {
  TemporaryFolder folder;
  MinisignKey key(folder.path(), "k");
  ASSERT_TRUE(key.made) << "minisign is needed for this test";
  const std::string file = read_all(key.public_file);
  const auto parsed = parse_public_key(file);
  ASSERT_TRUE(parsed) << parsed.error();
  // The encoded form is Base64 of the whole public-key file, and both readers must yield the same
  // key id.
  const auto encoded = parse_encoded_public_key(base64(file));
  ASSERT_TRUE(encoded) << encoded.error();
  EXPECT_EQ(encoded->id, parsed->id);
  // The id the tool prints in the comment is the key id, most significant byte first.
  char id[17];
  // Each snprintf writes two hex digits and a NUL, and the next call overwrites that NUL; the last
  // NUL lands in id[16]. Byte 7 comes first, so an id whose byte 7 is 0xAB starts with "AB".
  for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", parsed->id[static_cast<std::size_t>(7 - i)]);
  EXPECT_NE(file.find(id), std::string::npos) << file;
  // Each shared bad file must fail both as raw text and as Base64.
  for (const char* bad : kBadPublicKeyFiles) {
    EXPECT_FALSE(parse_public_key(bad)) << bad;
    EXPECT_FALSE(parse_encoded_public_key(base64(bad))) << bad;
  }
  EXPECT_FALSE(parse_encoded_public_key("not base64!"));
}

TEST_F(UpdaterTest, TheManifestTable) {
  const std::string signature = base64(maker.sign(pack_build(folder.path(), "4.1.1"), "version:4.1.1 platform:linux-x86_64", false));
  const std::string https_url = stand_in.origin() + "/pkg/qiro-vantor.tar.gz";
  // Builds a platforms object that maps one platform key to a url and a signature.
  const auto platforms = [&](std::string key, std::string url) {
    return json{{key, {{"url", url}, {"signature", signature}}}};
  };
  stand_in.put("/plain", http_answer("200 OK", json{{"version", "9.0.0"}}.dump()));
  struct Case {
    const char* name;
    TestResponse response;
    std::string offered;  // the offer's version, "" for null
    std::string error;    // the error, "" when none; a trailing "…" matches a prefix
  };
  const auto body = [](json document) { return http_answer("200 OK", document.dump()); };
  // Same or older versions give a null offer with no error, while a newer pre-release is offered.
  // Failed requests, redirects to http, oversize bodies and non-JSON all become kNoValidRelease.
  // Missing fields, a bad pub_date and an http url each keep their own message.
  const Case cases[] = {
      {"the running version", body({{"version", "4.1.0"}, {"platforms", platforms("linux-x86_64", https_url)}}), "", ""},
      {"an older version", body({{"version", "4.0.9"}, {"platforms", platforms("linux-x86_64", https_url)}}), "", ""},
      {"a newer pre-release", body({{"version", "4.1.1-rc.1"}, {"platforms", platforms("linux-x86_64", https_url)}}),
       "4.1.1-rc.1", ""},
      {"a newer version", body({{"version", "4.1.1"}, {"platforms", platforms("linux-x86_64", https_url)}}), "4.1.1", ""},
      {"one platform at the top level", body({{"version", "4.1.1"}, {"url", https_url}, {"signature", signature}}),
       "4.1.1", ""},
      {"other platforms only",
       body({{"version", "4.1.1"}, {"platforms", platforms("windows-x86_64", https_url)}}), "",
       "the platform `linux-x86_64` was not found in the response `platforms` object"},
      {"no url", body({{"version", "4.1.1"}, {"signature", signature}}), "",
       "the `url` field was not set on the updater response"},
      {"no signature", body({{"version", "4.1.1"}, {"url", https_url}}), "",
       "the `signature` field was not set on the updater response"},
      {"a bad pub_date",
       body({{"version", "4.1.1"}, {"pub_date", "10/01/2027"}, {"platforms", platforms("linux-x86_64", https_url)}}), "",
       "invalid value for `pub_date`: …"},
      {"an impossible pub_date",
       body({{"version", "4.1.1"}, {"pub_date", "2027-02-30T08:00:00Z"}, {"platforms", platforms("linux-x86_64", https_url)}}),
       "", "invalid value for `pub_date`: …"},
      {"an http url",
       body({{"version", "4.1.1"}, {"platforms", platforms("linux-x86_64", "http://" + std::string(kHost) + "/p.tar.gz")}}),
       "", "Adresse de téléchargement refusée (HTTPS seulement) : http://…"},
      {"a redirect to http",
       {"HTTP/1.1 302 Found\r\nLocation: http://" + std::string(kHost) + "/updater/latest.json\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n"},
       "", std::string(kNoValidRelease)},
      {"an oversize answer",
       http_answer("200 OK", json{{"version", "4.1.1"}, {"notes", std::string(2 * 1024 * 1024, 'x')}}.dump()), "",
       std::string(kNoValidRelease)},
      {"an oversize answer without Content-Length",
       {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
        json{{"version", "4.1.1"}, {"notes", std::string(2 * 1024 * 1024, 'x')}}.dump()},
       "", std::string(kNoValidRelease)},
      {"no Content-Length",
       {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
        json{{"version", "4.1.1"}, {"platforms", platforms("linux-x86_64", https_url)}}.dump()},
       "4.1.1", ""},
      {"404", http_answer("404 Not Found", "{}"), "", std::string(kNoValidRelease)},
      {"500", http_answer("500 Internal Server Error", "{}"), "", std::string(kNoValidRelease)},
      {"not JSON", http_answer("200 OK", "<html>"), "", std::string(kNoValidRelease)},
  };
  for (const Case& test : cases) {
    // Each case replaces the manifest answer and builds a new Updater, so nothing carries over
    // between cases.
    SCOPED_TRACE(test.name);
    stand_in.put("/updater/latest.json", test.response);
    Updater updater(stand_in.settings(maker.key(), program));
    const auto offer = updater.check();
    if (!test.error.empty()) {
      // The streamed message is only built when the assertion fails, that is, when offer holds a
      // value to dump.
      ASSERT_FALSE(offer) << offer->dump();
      // The ellipsis is three bytes in UTF-8, so size - 3 leaves only the prefix, for example
      // "invalid value for `pub_date`: ".
      if (test.error.ends_with("…")) {
        EXPECT_TRUE(offer.error().starts_with(test.error.substr(0, test.error.size() - 3))) << offer.error();
      } else {
        EXPECT_EQ(offer.error(), test.error);
      }
      continue;
    }
    ASSERT_TRUE(offer) << offer.error();
    // An empty offered means check succeeded with JSON null, because nothing newer was found.
    if (test.offered.empty()) {
      EXPECT_TRUE(offer->is_null()) << offer->dump();
      continue;
    }
    EXPECT_EQ((*offer)["version"], test.offered);
    EXPECT_EQ((*offer)["currentVersion"], "4.1.0");
    // rid names this offer in the later download and install calls.
    EXPECT_TRUE((*offer)["rid"].is_number_unsigned());
    EXPECT_TRUE((*offer)["rawJson"].is_object());
  }
}

TEST_F(UpdaterTest, WithoutAKeyOrAnEndpointNothingIsFetched) {
  serve_release();
  auto settings = stand_in.settings(maker.key(), program);
  // Each setting is cleared on a fresh copy, so only one reason can cause each error.
  settings.key.reset();
  EXPECT_EQ(Updater(settings).check().error(), kNoKey);
  settings = stand_in.settings(maker.key(), program);
  settings.endpoints.clear();
  EXPECT_EQ(Updater(settings).check().error(), "Updater does not have any endpoints set.");
  // Neither refusal reaches the network, even though a release is being served.
  EXPECT_EQ(stand_in.requests_for("/updater/latest.json"), 0u);
}

// A newer signed build in both of the tool's formats downloads with coalesced progress,
// verifies and replaces the program folder, which then runs the new build.
TEST_F(UpdaterTest, ANewerSignedBuildDownloadsWithProgressAndInstalls) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed (legacy)" : "ED (prehashed)");
    // 3 MiB of padding spreads the download over many TLS records, which makes the coalescing of
    // progress events measurable.
    const std::string signature = serve_release("4.1.1", legacy, 3 * 1024 * 1024);
    ASSERT_EQ(signature.substr(signature.find('\n') + 1, 2), legacy ? "RW" : "RU");  // "Ed" / "ED"
    // Restores the old script, because the first pass installed 4.1.1.
    write_all(program / "qiro-vantor", "#!/bin/sh\necho 4.1.0\n");
    Updater updater(stand_in.settings(maker.key(), program));
    const auto offer = updater.check();
    ASSERT_TRUE(offer && offer->is_object()) << (offer ? offer->dump() : offer.error());
    EXPECT_EQ((*offer)["body"], "Nouveautés de la 4.1.1");
    EXPECT_EQ((*offer)["date"], "2027-01-10T08:00:00Z");
    std::vector<json> events;
    const auto bytes = updater.download((*offer)["rid"].get<std::uint64_t>(), [&](json event) { events.push_back(event); });
    ASSERT_TRUE(bytes) << bytes.error();
    // The events must include at least Started, one Progress and Finished. The bound checked
    // below, the package size over 64 KiB, is about 48 for this package, against roughly 192
    // records of 16 KiB.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
    EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
    std::size_t total = 0;
    // Every event between the first and the last is Progress, and their chunk lengths must add up
    // to exactly the package size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      total += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, package.size());
    // Coalesced: far fewer events than the pieces the line delivers (TLS records of 16 KiB).
    EXPECT_LT(events.size(), package.size() / (64 * 1024));

    // install takes the offer's rid and the downloaded bytes. Success replaces the program folder
    // with the package's tree.
    const auto installed = updater.install((*offer)["rid"].get<std::uint64_t>(), *bytes);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(run_program(), "4.1.1\n");
    // data.bin exists only in the package, so its presence shows the whole tree was installed, not
    // just the program.
    EXPECT_TRUE(fs::exists(program / "data.bin"));
    // Afterwards the parent folder must hold only the program folder, with nothing staged or kept
    // beside it.
    for (const auto& entry : fs::directory_iterator(program.parent_path())) {
      EXPECT_EQ(entry.path().filename(), "qiro-vantor") << "left beside the program: " << entry.path();
    }
  }
}

TEST_F(UpdaterTest, DownloadAndInstallInOneCall) {
  serve_release();
  Updater updater(stand_in.settings(maker.key(), program));
  const auto offer = updater.check();
  ASSERT_TRUE(offer && offer->is_object());
  std::vector<json> events;
  // One call both downloads and installs, and its events still end with Finished.
  const auto done = updater.download_and_install((*offer)["rid"].get<std::uint64_t>(), [&](json e) { events.push_back(e); });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(run_program(), "4.1.1\n");
  EXPECT_EQ(events.back()["event"], "Finished");
}

// What must not install: the program folder keeps the running build each time.
TEST_F(UpdaterTest, RefusedPackagesInstallNothing) {
  struct Case {
    const char* name;
    // serve sets up the fixture's package and manifest for the case before check runs.
    std::function<void(UpdaterTest&)> serve;
    std::string error;
  };
  const Case cases[] = {
      {"a tampered package",
       [](UpdaterTest& t) {
         t.serve_release();
         std::string bytes = t.package;
         // Flips one bit in the middle of the package after signing, so the bytes no longer match
         // the signature.
         bytes[bytes.size() / 2] ^= 0x01;
         t.stand_in.put("/pkg/qiro-vantor.tar.gz", http_answer("200 OK", bytes));
       },
       std::string(kVerificationFailed)},
      {"another key's signature", [](UpdaterTest& t) { t.serve_release("4.1.1", false, 0, &t.stranger); },
       std::string(kVerificationFailed)},
      {"another key's legacy signature", [](UpdaterTest& t) { t.serve_release("4.1.1", true, 0, &t.stranger); },
       std::string(kVerificationFailed)},
      {"an edited trusted comment",
       [](UpdaterTest& t) {
         // The signature is made over a 4.1.2 comment. Replacing the 13 characters of
         // "version:4.1.2" makes the comment match the served version, but the signature still
         // covers the original text.
         std::string signature = t.serve_release("4.1.1", false, 0, nullptr, "version:4.1.2 platform:linux-x86_64");
         const std::size_t at = signature.find("version:4.1.2");
         signature.replace(at, 13, "version:4.1.1");
         t.manifest["platforms"]["linux-x86_64"]["signature"] = base64(signature);
         t.stand_in.put_json("/updater/latest.json", t.manifest);
       },
       std::string(kVerificationFailed)},
      {"a signature for another version",
       [](UpdaterTest& t) { t.serve_release("4.1.1", false, 0, nullptr, "version:4.1.2 platform:linux-x86_64"); },
       std::string(kVerificationFailed)},
      {"a signature for another platform",
       [](UpdaterTest& t) { t.serve_release("4.1.1", false, 0, nullptr, "version:4.1.1 platform:windows-x86_64"); },
       std::string(kVerificationFailed)},
      {"a signature that is not Base64",
       [](UpdaterTest& t) {
         t.serve_release();
         // A signature that cannot be decoded is only caught at install, after check and download
         // have both succeeded.
         t.manifest["platforms"]["linux-x86_64"]["signature"] = "not base64!";
         t.stand_in.put_json("/updater/latest.json", t.manifest);
       },
       std::string(kNotBase64)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test.serve(*this);
    Updater updater(stand_in.settings(maker.key(), program));
    const auto offer = updater.check();
    ASSERT_TRUE(offer && offer->is_object()) << (offer ? offer->dump() : offer.error());
    const auto rid = (*offer)["rid"].get<std::uint64_t>();
    // Download succeeds in each case, so the refusal must come from install and the program must
    // still print 4.1.0.
    const auto bytes = updater.download(rid, [](json) {});
    ASSERT_TRUE(bytes) << bytes.error();
    const auto installed = updater.install(rid, *bytes);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), test.error);
    EXPECT_EQ(run_program(), "4.1.0\n");
  }
}

TEST_F(UpdaterTest, DownloadFailures) {
  serve_release();
  const std::string url = "/pkg/qiro-vantor.tar.gz";
  struct Case {
    const char* name;
    TestResponse response;
    std::string error;
  };
  // The stalled case announces 1000000 bytes but sends only three before the server stalls, so the
  // one-second stall_limit ends the transfer.
  const Case cases[] = {
      {"404", http_answer("404 Not Found", "{}"), "Download request failed with status: 404"},
      {"500", http_answer("500 Internal Server Error", "{}"), "Download request failed with status: 500"},
      {"a redirect to http",
       {"HTTP/1.1 302 Found\r\nLocation: http://" + std::string(kHost) + url + "\r\nContent-Length: 0\r\n\r\n"},
       "Download request failed: redirection refusée (HTTPS seulement)"},
      {"a stalled line", {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nabc", TestResponse::Stall::after_head},
       "Download request failed: transfert bloqué"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    stand_in.put(url, test.response);
    Updater updater(stand_in.settings(maker.key(), program));
    // The manifest is unchanged, so check still offers the release; only the package answer
    // differs between cases.
    const auto offer = updater.check();
    ASSERT_TRUE(offer && offer->is_object());
    const auto bytes = updater.download((*offer)["rid"].get<std::uint64_t>(), [](json) {});
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), test.error);
  }
}

TEST_F(UpdaterTest, WithoutContentLengthTheStartAnnouncesNone) {
  serve_release();
  // Without Content-Length, Connection: close makes the body end when the connection closes, so
  // the size is unknown when the download starts.
  stand_in.put("/pkg/qiro-vantor.tar.gz", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + package});
  Updater updater(stand_in.settings(maker.key(), program));
  const auto offer = updater.check();
  ASSERT_TRUE(offer && offer->is_object());
  std::vector<json> events;
  const auto bytes = updater.download((*offer)["rid"].get<std::uint64_t>(), [&](json e) { events.push_back(e); });
  ASSERT_TRUE(bytes) << bytes.error();
  // An unknown length is announced as JSON null, and the Progress chunks must still add up to the
  // whole package.
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
  std::size_t total = 0;
  for (const json& event : events) {
    if (event["event"] == "Progress") total += event["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(total, package.size());
}

TEST_F(UpdaterTest, ANewCheckReplacesTheOfferAndTheDownload) {
  serve_release();
  Updater updater(stand_in.settings(maker.key(), program));
  const auto first = updater.check();
  ASSERT_TRUE(first && first->is_object());
  const auto old_rid = (*first)["rid"].get<std::uint64_t>();
  const auto bytes = updater.download(old_rid, [](json) {});
  ASSERT_TRUE(bytes);
  const auto second = updater.check();
  ASSERT_TRUE(second && second->is_object());
  // A second check issues a new rid even for the same release.
  EXPECT_NE((*second)["rid"], old_rid);
  // The old rid no longer names an offer, and bytes fetched under it are refused for the new rid,
  // so the download has to be repeated.
  EXPECT_EQ(updater.download(old_rid, [](json) {}).error(), "Offre de mise à jour inconnue ou remplacée.");
  EXPECT_EQ(updater.install((*second)["rid"].get<std::uint64_t>(), *bytes).error(),
            "Téléchargement de mise à jour inconnu ou remplacé.");
  EXPECT_EQ(run_program(), "4.1.0\n");
}

TEST_F(UpdaterTest, AFolderThatIsNotOursIsRefusedBeforeDownloading) {
  serve_release();
  // As root every folder is writable; a folder of the kernel's is not, even then.
  const fs::path locked = ::geteuid() == 0 ? fs::path("/proc/1/fdinfo") : folder.path() / "locked" / "qiro-vantor";
  if (::geteuid() != 0) {
    fs::create_directories(locked);
    // With the parent folder read-only, the program folder cannot be replaced, so the updater must
    // refuse.
    fs::permissions(locked.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  Updater updater(stand_in.settings(maker.key(), locked));
  const auto offer = updater.check();
  ASSERT_TRUE(offer && offer->is_object());
  const auto bytes = updater.download((*offer)["rid"].get<std::uint64_t>(), [](json) {});
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().starts_with("Mise à jour impossible : le dossier ")) << bytes.error();
  // The package was never requested, which shows the folder check runs before any download.
  EXPECT_EQ(stand_in.requests_for("/pkg/qiro-vantor.tar.gz"), 0u);
  // Restores write permission so the temporary folder and its contents can be removed.
  if (::geteuid() != 0) fs::permissions(locked.parent_path(), fs::perms::owner_all);
}

TEST(UpdaterInstall, APackageWithoutTheProgramChangesNothing) {
  TemporaryFolder folder;
  const fs::path program = folder.path() / "app";
  fs::create_directories(program);
  write_all(program / "qiro-vantor", "old");
  fs::create_directories(folder.path() / "tree");
  write_all(folder.path() / "tree" / "readme.txt", "no program here");
  // The archive holds only readme.txt, with no program at its top level.
  ASSERT_TRUE(run("tar -czf '" + (folder.path() / "p.tar.gz").string() + "' -C '" + (folder.path() / "tree").string() + "' ."));
  const std::string bytes = read_all(folder.path() / "p.tar.gz");
  const InstallPlace place{program, "qiro-vantor"};
  const auto span = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // install_package is called directly, with no signature step before it.
  const auto installed = install_package(span, place);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Installation de la mise à jour impossible : le paquet ne contient pas le programme « qiro-vantor »");
  EXPECT_EQ(read_all(program / "qiro-vantor"), "old");
  const std::string garbage = "not a tarball";
  // Bytes that are not a gzip tar are refused as well, and the old program is left as it was.
  EXPECT_FALSE(install_package(std::span(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()), place));
  EXPECT_EQ(read_all(program / "qiro-vantor"), "old");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 3u);  // app, tree, p.tar.gz: nothing left beside
}

TEST(UpdaterManifest, Rfc3339Times) {
  // Accepted forms include lowercase t and z, a fraction with a numeric offset, a leap second on a
  // leap day with a half-hour offset, and a space between date and time.
  for (const char* good : {"2027-01-10T08:00:00Z", "2027-01-10t08:00:00z", "2027-01-10T08:00:00.123+02:00",
                           "2024-02-29T23:59:60-05:30", "2027-01-10 08:00:00Z"}) {
    EXPECT_TRUE(check_rfc3339(good)) << good;
  }
  // Refused forms: empty text, no time, no offset, month 13, February 29 in a non-leap year, hour
  // 24, a fraction with no digits, a one-digit offset hour and free text.
  for (const char* bad : {"", "2027-01-10", "2027-01-10T08:00:00", "2027-13-10T08:00:00Z", "2023-02-29T08:00:00Z",
                          "2027-01-10T24:00:00Z", "2027-01-10T08:00:00.Z", "2027-01-10T08:00:00+2:00", "yesterday"}) {
    EXPECT_FALSE(check_rfc3339(bad)) << bad;
  }
}

}  // namespace
