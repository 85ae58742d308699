// The updater's two heavy steps against their floors, in one run: verifying a 50 MB
// package (minisign "ED", as the release signs it) beside libsodium's bare BLAKE2b hash
// of the same bytes, and downloading it from an HTTPS stand-in (a process of its own)
// beside the curl program fetching the same file from the same stand-in. Usage: bench_updater [rounds]
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "https_test_server.hpp"
#include "ratio.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Counted in decimal, so the size printed as package.size() / 1e6 reads as 50 MB.
constexpr std::size_t kPackageSize = 50 * 1000 * 1000;
constexpr const char* kHost = "updates.vantor.test";

// Reads in binary, so the random package and the signature file come back byte for byte.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The subshell with its output thrown away keeps the key tools' messages out of the printed
// results; only an exit status of 0 counts as success.
bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

std::string base64(std::string_view bytes) {
  // The encoded length counts a closing NUL (3 bytes give 4 characters plus 1), so the resize
  // below cuts the text back to the characters alone.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  if (sodium_init() < 0) return 1;
  TemporaryFolder folder;
  const fs::path package_file = folder / "package.tar.gz";
  // The key pair is made with -W, without a password, so nothing waits for input; the trusted
  // comment names version 4.1.1, the version the release below carries.
  if (!run("head -c " + std::to_string(kPackageSize) + " /dev/urandom > '" + package_file.string() + "'") ||
      !run("minisign -G -W -p '" + (folder / "k.pub").string() + "' -s '" + (folder / "k.key").string() + "'") ||
      !run("minisign -S -s '" + (folder / "k.key").string() + "' -t 'version:4.1.1 platform:linux-x86_64' -m '" +
           package_file.string() + "'")) {
    std::fprintf(stderr, "minisign and /dev/urandom are needed\n");
    return 1;
  }
  const std::string package = read_all(package_file);
  // The manifest carries the whole signature file as base64 text, so that is what the release and
  // the manifest hold.
  const std::string signature = base64(read_all(package_file.string() + ".minisig"));
  const auto key = *qv::updater::parse_public_key(read_all(folder / "k.pub"));
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(package.data()), package.size());

  qv::updater::Release release;
  release.version = "4.1.1";
  release.signature = signature;
  auto verify = [&] {
    // A failed check aborts, so a wrong verification can never be timed as a quick one.
    if (!qv::updater::verify_package(bytes, release, key, qv::updater::kPlatformKey)) std::abort();
  };
  auto bare_hash = [&] {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes.data(), bytes.size(), nullptr, 0);
  };
  const auto verified = qv::bench::compare(verify, bare_hash, rounds, 1, qv::bench::Clock::thread_cpu);
  std::printf("updater (%.0f MB package, %d rounds, medians)\n", static_cast<double>(package.size()) / 1e6, rounds);
  qv::bench::print("verify_package (minisign ED)", "crypto_generichash", verified, 1.2);

  TestCertificates certificates({kHost});
  if (!certificates.ok()) return 1;
  const std::string manifest_body =
      json{{"version", "4.1.1"}, {"url", "https://" + std::string(kHost) + ":PORT/pkg"}, {"signature", signature}}.dump();
  // The stand-in serves from a process of its own, as a real server would: in the
  // measuring process its TLS work would share the process's TLS library state with our
  // client, while the curl program meets it from outside.
  int ports[2];
  int stop[2];
  // ports carries the port from child to parent; stop holds the child until the parent closes its
  // writing end.
  if (::pipe(ports) != 0 || ::pipe(stop) != 0) return 1;
  const pid_t server_process = ::fork();
  if (server_process < 0) return 1;
  if (server_process == 0) {
    ::close(ports[0]);
    ::close(stop[1]);
    std::uint16_t port = 0;
    HttpsTestServer server(certificates, [&](const TestRequest& request) {
      if (request.target == "/pkg") return http_answer("200 OK", package);
      std::string body = manifest_body;
      // port is read by reference: it is set just below, before the parent learns the port and can
      // send any request.
      body.replace(body.find("PORT"), 4, std::to_string(port));
      return http_answer("200 OK", body);
    });
    port = server.port();
    // _Exit leaves the child without unwinding, so the objects it copied from the parent, such as
    // folder and certificates, are not destroyed here.
    if (::write(ports[1], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) std::_Exit(1);
    char end;
    // read returns 0 only once the parent closes stop[1], which ends the child.
    while (::read(stop[0], &end, 1) > 0) {
    }
    std::_Exit(0);
  }
  ::close(ports[1]);
  ::close(stop[0]);
  std::uint16_t port = 0;
  if (::read(ports[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) return 1;
  // Closing the last writing end of stop ends the child's loop; waitpid then reaps it.
  const auto stop_server = [&] {
    ::close(stop[1]);
    ::waitpid(server_process, nullptr, 0);
  };
  const fs::path program = folder / "app";
  fs::create_directories(program);
  qv::updater::UpdaterSettings settings;
  settings.endpoints = {"https://" + std::string(kHost) + ":" + std::to_string(port) + "/updater/latest.json"};
  settings.key = key;
  // 4.1.0 is older than the offered 4.1.1, so check returns an offer.
  settings.current = *qv::framework::parse_semantic_version("4.1.0");
  settings.current_text = "4.1.0";
  // The test authority is the only root given, so the server's certificate is accepted.
  settings.trusted_roots = read_all(certificates.authority());
  // Same host:port:address form as curl's --resolve, so both clients reach the same server.
  settings.resolve = {std::string(kHost) + ":" + std::to_string(port) + ":127.0.0.1"};
  settings.place = [program]() -> qv::Result<qv::updater::InstallPlace> {
    return qv::updater::InstallPlace{program, "qiro-vantor"};
  };
  qv::updater::Updater updater(settings);
  const auto offer = updater.check();
  if (!offer || !offer->is_object()) {
    std::fprintf(stderr, "no offer: %s\n", offer ? offer->dump().c_str() : offer.error().c_str());
    stop_server();
    return 1;
  }
  // rid names the offered release for download.
  const auto rid = (*offer)["rid"].get<std::uint64_t>();
  auto download = [&] {
    if (!updater.download(rid, [](json) {})) std::abort();
  };
  const std::string curl = "curl -s -o /dev/null --cacert '" + certificates.authority().string() + "' --resolve " +
                           kHost + ":" + std::to_string(port) + ":127.0.0.1 https://" + kHost + ":" +
                           std::to_string(port) + "/pkg";
  auto curl_download = [&] {
    if (std::system(curl.c_str()) != 0) std::abort();
  };
  // The wall clock, since both downloads wait on the network.
  const auto downloaded = qv::bench::compare(download, curl_download, rounds);
  stop_server();
  qv::bench::print("Updater::download (HTTPS stand-in)", "curl, same file and stand-in", downloaded, 1.2);
  return 0;
}
