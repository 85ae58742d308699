#include "commands/fetch.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "connect_proxy.hpp"
#include "generated/context_configuration.hpp"
#include "https_test_server.hpp"

using namespace qv::commands;
using namespace std::chrono_literals;

namespace {

const std::string kFirstHost(qv::context::deployment::kLiveTimingHosts[0]);
const std::string kSecondHost(qv::context::deployment::kLiveTimingHosts[1]);
const std::string kRefusedHost = "elsewhere.example";

std::string gzip(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(text.size() + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// `size` zero bytes, gzip-compressed a chunk at a time: a few hundred kilobytes on the
// wire for hundreds of megabytes once undone, without ever holding them here.
std::string gzip_of_zeros(std::size_t size) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  std::vector<char> buffer(1 << 16);
  for (std::size_t left = size;;) {
    const std::size_t take = std::min(left, zeros.size());
    left -= take;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(take);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&stream);
  return out;
}

constexpr std::size_t kMiB = 1024 * 1024;

// One server answering for both allowed hosts, trusted only through the options.
class FetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certificates_ = new TestCertificates({kFirstHost, kSecondHost, kRefusedHost}); }
  static void TearDownTestSuite() { delete certificates_; }

  void SetUp() override {
    ASSERT_TRUE(certificates_->ok()) << "openssl could not make the test certificates";
    server_ = std::make_unique<HttpsTestServer>(*certificates_, [this](const TestRequest& request) {
      return answer(request);
    });
    roots_ = *file_text(certificates_->authority());
    options_.trusted_roots = roots_;
    const std::string port = std::to_string(server_->port());
    for (const std::string& host : {kFirstHost, kSecondHost, kRefusedHost})
      options_.resolve.push_back(host + ":" + port + ":127.0.0.1");
  }

  std::string address(const std::string& host, std::string_view path) const {
    return "https://" + host + ":" + std::to_string(server_->port()) + std::string(path);
  }

  TestResponse answer(const TestRequest& request) {
    const std::string& path = request.target;
    if (path == "/standings") return http_answer("200 OK", "Classement é");
    if (path == "/missing") return http_answer("404 Not Found", "no such page");
    if (path == "/empty") return http_answer("204 No Content", "");
    if (path == "/latin1") return http_answer("200 OK", "caf\xE9 cr\xE8me", "Content-Type: text/html; charset=iso-8859-1\r\n");
    if (path == "/gzip") return http_answer("200 OK", gzip("Résultats compressés"), "Content-Encoding: gzip\r\n");
    if (path == "/broken-gzip") return http_answer("200 OK", "not gzip at all", "Content-Encoding: gzip\r\n");
    if (path == "/to-second")
      return http_answer("302 Found", "", "Location: " + address(kSecondHost, "/standings") + "\r\n");
    if (path == "/to-relative") return http_answer("301 Moved", "", "Location: ../standings\r\n");
    if (path == "/to-refused")
      return http_answer("302 Found", "", "Location: " + address(kRefusedHost, "/standings") + "\r\n");
    if (path == "/to-http")
      return http_answer("307 Temporary", "", "Location: http://" + kSecondHost + "/standings\r\n");
    if (path == "/no-location") return http_answer("302 Found", "");
    if (path == "/not-modified") return http_answer("304 Not Modified", "");
    if (path.starts_with("/hop/")) {
      const int left = std::stoi(path.substr(5));
      if (left == 0) return http_answer("200 OK", "arrived");
      return http_answer("308 Permanent", "", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
    }
    if (path == "/stall-body") {
      TestResponse response{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial"};
      response.stall = TestResponse::Stall::after_head;
      return response;
    }
    if (path == "/stall-head") return TestResponse{"", TestResponse::Stall::before_head};
    // Where a redirect landed, as the server saw it.
    if (path.find("where") != std::string::npos) return http_answer("200 OK", request.headers.at("host") + path);
    if (path.starts_with("/r/")) {
      const std::size_t row = std::stoul(path.substr(3));
      return http_answer("302 Found", "", "Location: " + locations_.at(row) + "\r\n");
    }
    if (path.starts_with("/page/")) {
      const Page& page = pages_.at(std::stoul(path.substr(6)));
      return http_answer("200 OK", page.body, page.headers);
    }
    if (path.starts_with("/zeros/")) {
      const std::size_t size = std::stoul(path.substr(7));
      return http_answer("200 OK", gzip_of_zeros(size), "Content-Encoding: gzip\r\n");
    }
    return http_answer("500 Internal", "unexpected " + path);
  }

  static TestCertificates* certificates_;
  std::unique_ptr<HttpsTestServer> server_;
  std::string roots_;
  FetchOptions options_;
  std::vector<std::string> locations_;  // what /r/<row> redirects to
  struct Page {
    std::string headers;
    std::string body;
  };
  std::vector<Page> pages_;  // what /page/<row> answers
};
TestCertificates* FetchTest::certificates_ = nullptr;

// Refusals come before any network activity, in this order: the address, the scheme, the host.
TEST(FetchRefusals, AreAnsweredInOrderWithTheirTexts) {
  struct Case {
    std::string url;
    std::string expected;
  } cases[] = {
      {"", "URL invalide"},
      {"   ", "URL invalide"},
      {kFirstHost + "/standings", "URL invalide"},
      {"https://", "URL invalide"},
      {"https://exa mple/", "URL invalide"},
      {"http://" + kFirstHost + "/", "Schéma non autorisé (https requis)"},
      {"ftp://" + kFirstHost + "/", "Schéma non autorisé (https requis)"},
      {"javascript:alert(1)", "Schéma non autorisé (https requis)"},
      {"http://elsewhere.example/", "Schéma non autorisé (https requis)"},
      {"https://elsewhere.example/", "Hôte non autorisé : elsewhere.example"},
      {"HTTPS://ELSEWHERE.Example:8443/x", "Hôte non autorisé : elsewhere.example"},
      {"https://" + kFirstHost + "./", "Hôte non autorisé : " + kFirstHost + "."},
      {"https://www." + kFirstHost + "/", "Hôte non autorisé : www." + kFirstHost},
      {"https://" + kFirstHost.substr(kFirstHost.find('.') + 1) + "/",
       "Hôte non autorisé : " + kFirstHost.substr(kFirstHost.find('.') + 1)},
      {"https://user:secret@elsewhere.example/", "Hôte non autorisé : elsewhere.example"},
      // A text that a looser reader would send to the allowed host is read as the browser reads it.
      {"https://elsewhere.example\\@" + kFirstHost + "/", "Hôte non autorisé : elsewhere.example"},
  };
  for (const Case& c : cases) {
    const auto result = fetch_url(c.url);
    ASSERT_FALSE(result) << c.url;
    EXPECT_EQ(result.error(), c.expected) << c.url;
  }
}

TEST(FetchRefusals, AllowedHostsAreTheBuildSettingsExactly) {
  EXPECT_TRUE(is_allowed_host(kFirstHost));
  EXPECT_TRUE(is_allowed_host(kSecondHost));
  for (const std::string& host : {std::string(""), kFirstHost + ".", "x" + kFirstHost, kRefusedHost})
    EXPECT_FALSE(is_allowed_host(host)) << host;
}

TEST_F(FetchTest, RequestsTheCheckedAddressAsSerialisedWithTheClientsHeaders) {
  // Capitals, spaces around, a tab inside and a dot segment: what is requested is the
  // parsed address, not the text.
  const std::string text = "  HTTPS://" + kFirstHost + ":" + std::to_string(server_->port()) +
                           "/x/../stand\tings  ";
  const auto body = fetch_url(text, options_);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "Classement é");
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/standings");
  EXPECT_EQ(requests[0].headers.at("host"), kFirstHost + ":" + std::to_string(server_->port()));
  EXPECT_EQ(requests[0].headers.at("user-agent"), "Qiro-Vantor/1.0");
  EXPECT_EQ(requests[0].headers.at("accept"), "*/*");
  EXPECT_EQ(requests[0].headers.at("accept-encoding"), "gzip");
  EXPECT_FALSE(requests[0].headers.contains("cookie"));
}

TEST_F(FetchTest, AnswersBodiesAndStatuses) {
  struct Case {
    const char* path;
    bool ok;
    std::string expected;
  } cases[] = {
      {"/gzip", true, "Résultats compressés"},
      {"/latin1", true, "café crème"},
      {"/empty", true, ""},
      {"/missing", false, "HTTP 404"},
      {"/not-modified", false, "HTTP 304"},
      {"/no-location", false, "HTTP 302"},
      {"/broken-gzip", false, "error decoding response body"},
  };
  for (const Case& c : cases) {
    const auto result = fetch_url(address(kFirstHost, c.path), options_);
    EXPECT_EQ(result.has_value(), c.ok) << c.path;
    EXPECT_EQ(result ? *result : result.error(), c.expected) << c.path;
  }
}

TEST_F(FetchTest, FollowsRedirectsOnlyToCheckedAddresses) {
  struct Case {
    std::string url;
    bool ok;
    std::string expected;
  } cases[] = {
      {address(kFirstHost, "/to-second"), true, "Classement é"},
      {address(kFirstHost, "/to-relative"), true, "Classement é"},
      {address(kFirstHost, "/hop/10"), true, "arrived"},
      {address(kFirstHost, "/hop/11"), false, "error following redirect for url (" + address(kFirstHost, "/hop/1") + ")"},
      {address(kFirstHost, "/to-refused"), false, "error following redirect for url (" + address(kFirstHost, "/to-refused") + ")"},
      {address(kFirstHost, "/to-http"), false, "error following redirect for url (" + address(kFirstHost, "/to-http") + ")"},
  };
  for (const Case& c : cases) {
    const auto result = fetch_url(c.url, options_);
    EXPECT_EQ(result.has_value(), c.ok) << c.url;
    EXPECT_EQ(result ? *result : result.error(), c.expected) << c.url;
  }
  // The refused host points at this server too: it was never asked.
  for (const TestRequest& request : server_->requests()) EXPECT_FALSE(request.headers.at("host").starts_with(kRefusedHost));
}

// Each Location is read as a browser reads it against the address that answered, and
// that reading alone is checked and requested: a form that another reader would keep on
// the allowed host is refused when it names another one, and followed when it names the
// other allowed host.
TEST_F(FetchTest, ResolvesEachRedirectWithOurParserBeforeCheckingIt) {
  const std::string port = std::to_string(server_->port());
  const std::string first = kFirstHost + ":" + port;
  const std::string second = kSecondHost + ":" + port;
  const std::string refused = kRefusedHost + ":" + port;
  struct Case {
    std::string location;
    std::string landed;  // host and path the server saw, or empty when refused
  } cases[] = {
      {"/where/root", first + "/where/root"},
      {"../where/up", first + "/where/up"},
      {"where-sibling", first + "/r/where-sibling"},
      {"  /where/spaced\t ", first + "/where/spaced"},
      {"https:../where/same-scheme", first + "/where/same-scheme"},
      // With the base's scheme, one slash keeps the base's host: what follows is a path.
      {"https:/" + refused + "/where/one-slash", first + "/" + refused + "/where/one-slash"},
      {"https:" + refused + "/where/no-slash", first + "/r/" + refused + "/where/no-slash"},
      {"https://" + second + "/where/absolute", second + "/where/absolute"},
      {"//" + second + "/where/scheme-relative", second + "/where/scheme-relative"},
      {"/\\" + second + "/where/slash-backslash", second + "/where/slash-backslash"},
      {"\\\\" + second + "/where/backslashes", second + "/where/backslashes"},
      {"https:/\\" + second + "/where/scheme-slash-backslash", second + "/where/scheme-slash-backslash"},
      {"HTTPS://" + kSecondHost + ":" + port + "/where/capitals#part", second + "/where/capitals"},
      {"https://" + refused + "/where/x", ""},
      {"//" + refused + "/where/x", ""},
      {"/\\" + refused + "/where/x", ""},
      {"\\\\" + refused + "/where/x", ""},
      {"https:/\\" + refused + "/where/x", ""},
      {"https:\\\\" + refused + "/where/x", ""},
      // The authority ends at the backslash: the host is the one before it, not after the "@".
      {"https://" + first + "\\@" + refused + "/where/x", first + "/@" + refused + "/where/x"},
      {"https://" + refused + "\\@" + first + "/where/x", ""},
      {"http://" + first + "/where/x", ""},
      {"wss://" + first + "/where/x", ""},
      {"https://" + kFirstHost + "./where/x", ""},
  };
  for (const Case& c : cases) locations_.push_back(c.location);
  for (std::size_t row = 0; row < locations_.size(); ++row) {
    const Case& c = cases[row];
    const std::string url = address(kFirstHost, "/r/" + std::to_string(row));
    const auto result = fetch_url(url, options_);
    if (c.landed.empty()) {
      ASSERT_FALSE(result) << c.location << " landed at " << *result;
      EXPECT_EQ(result.error(), "error following redirect for url (" + url + ")") << c.location;
    } else {
      ASSERT_TRUE(result) << c.location << ": " << result.error();
      EXPECT_EQ(*result, c.landed) << c.location;
    }
  }
  for (const TestRequest& request : server_->requests()) {
    EXPECT_FALSE(request.headers.at("host").starts_with(kRefusedHost)) << request.target;
    EXPECT_EQ(request.target.find('#'), std::string::npos) << request.target;
  }
}

// A small gzip answer that unfolds past 32 MiB is cut off there, with its own text,
// before the rest is undone: the process never holds the whole of it.
// The heads of the two national series' pages, with the title and a rider as a site
// encoding Latin-1 sends them ("Pérès" is 50 E9 72 E8 73 there).
const std::string kSeriesHead = "<!DOCTYPE html>\n<html lang=\"fr\"><head>";
const std::string kLatin1Rows = "<title>Essais libres 1 \x96 Nogaro</title></head><body><td>Cl\xE9ment P\xE9r\xE8s</td>";
const std::string kUtf8Rows = "<title>Essais libres 1 – Nogaro</title></head><body><td>Clément Pérès</td>";

TEST_F(FetchTest, DecodesEachPageByTheCharsetItDeclares) {
  const std::string html = "Content-Type: text/html\r\n";
  const auto with_charset = [](std::string_view label) { return "Content-Type: text/html; charset=" + std::string(label) + "\r\n"; };
  const std::string meta_latin1 = "<meta charset=\"iso-8859-1\">";
  const std::string equiv_latin1 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">";
  const std::string meta_utf8 = "<meta charset=\"utf-8\">";
  struct Case {
    const char* what;
    std::string headers;
    std::string body;
    std::string expected;
  } cases[] = {
      {"header latin-1", with_charset("ISO-8859-1"), kSeriesHead + kLatin1Rows, kSeriesHead + kUtf8Rows},
      {"header windows-1252 quoted", with_charset("\"windows-1252\""), kLatin1Rows, kUtf8Rows},
      {"header utf-8", with_charset("UTF-8"), kUtf8Rows, kUtf8Rows},
      {"meta charset", html, kSeriesHead + meta_latin1 + kLatin1Rows, kSeriesHead + meta_latin1 + kUtf8Rows},
      {"meta http-equiv", "", equiv_latin1 + kLatin1Rows, equiv_latin1 + kUtf8Rows},
      {"meta after a comment", html, "<!-- <meta charset=utf-8> -->" + meta_latin1 + kLatin1Rows,
       "<!-- <meta charset=utf-8> -->" + meta_latin1 + kUtf8Rows},
      {"meta past 1024 bytes", html, std::string(1024, ' ') + meta_latin1 + "Cl\xE9ment",
       std::string(1024, ' ') + meta_latin1 + "Cl\uFFFDment"},
      {"no declaration", html, kUtf8Rows, kUtf8Rows},
      {"no declaration, latin-1 bytes", html, "Cl\xE9ment", "Cl\uFFFDment"},
      // A label we do not read is passed over, as a browser does, for the next declaration.
      {"unknown header label, latin-1 meta", with_charset("x-martian"), meta_latin1 + "Cl\xE9ment", meta_latin1 + "Clément"},
      {"unknown meta label", html, "<meta charset=\"x-martian\">Cl\xE9ment", "<meta charset=\"x-martian\">Cl\uFFFDment"},
      // The header wins over the page's own declaration, both ways.
      {"utf-8 page under a latin-1 header", with_charset("iso-8859-1"), meta_utf8 + "Cl\xC3\xA9ment",
       meta_utf8 + "Cl\u00C3\u00A9ment"},
      {"latin-1 meta under a utf-8 header", with_charset("utf-8"), meta_latin1 + "Cl\xE9ment", meta_latin1 + "Cl\uFFFDment"},
      // A byte-order mark wins over everything and is not part of the text.
      {"utf-8 mark under a latin-1 header", with_charset("iso-8859-1"), "\xEF\xBB\xBF" + kUtf8Rows, kUtf8Rows},
  };
  for (const Case& c : cases) pages_.push_back({c.headers, c.body});
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const auto result = fetch_url(address(kFirstHost, "/page/" + std::to_string(row)), options_);
    ASSERT_TRUE(result.has_value()) << cases[row].what << ": " << result.error();
    EXPECT_EQ(*result, cases[row].expected) << cases[row].what;
  }
}

TEST_F(FetchTest, RefusesABodyThatUnfoldsPastTheLimit) {
  struct Case {
    std::size_t unfolded;
    bool ok;
  } cases[] = {
      {32 * kMiB, true},
      {32 * kMiB + 1, false},
      {300 * kMiB, false},
  };
  for (const Case& c : cases) {
    const auto result = fetch_url(address(kFirstHost, "/zeros/" + std::to_string(c.unfolded)), options_);
    EXPECT_EQ(result.has_value(), c.ok) << c.unfolded;
    if (result) {
      EXPECT_EQ(result->size(), c.unfolded);
    } else {
      EXPECT_EQ(result.error(), "Réponse trop volumineuse (plus de 32 Mio)") << c.unfolded;
    }
  }
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  // The 32 MiB body, its text copy and the server's own buffers; far from 300 MiB.
  EXPECT_LT(static_cast<std::size_t>(usage.ru_maxrss) * 1024, 200 * kMiB);
}

TEST_F(FetchTest, NeverShowsCredentialsInItsTexts) {
  const std::string port = std::to_string(server_->port());
  const auto refused = fetch_url("https://rider:s3cret@" + kFirstHost + ":" + port + "/to-refused", options_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "error following redirect for url (" + address(kFirstHost, "/to-refused") + ")");
  // The credentials still reach the allowed host, as basic authorisation.
  ASSERT_FALSE(server_->requests().empty());
  EXPECT_EQ(server_->requests().back().headers.at("authorization"), "Basic cmlkZXI6czNjcmV0");

  const auto unreachable = fetch_url("https://rider:s3cret@" + kFirstHost + ":1/standings", options_);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error(), "error sending request for url (https://" + kFirstHost + ":1/standings)");
}

TEST_F(FetchTest, GivesUpWhenTheTimeLimitRunsOut) {
  options_.time_limit = 400ms;
  const auto start = std::chrono::steady_clock::now();
  const auto stalled_body = fetch_url(address(kFirstHost, "/stall-body"), options_);
  const auto stalled_head = fetch_url(address(kFirstHost, "/stall-head"), options_);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_FALSE(stalled_body);
  EXPECT_EQ(stalled_body.error(), "error decoding response body");
  ASSERT_FALSE(stalled_head);
  EXPECT_EQ(stalled_head.error(), "error sending request for url (" + address(kFirstHost, "/stall-head") + ")");
}

// The tests' route to a stand-in: the routed host goes through the proxy and trusts the
// stand-in's own certificate; another host has neither, so the built-in roots refuse it.
TEST_F(FetchTest, SendsOnlyTheRoutedHostThroughTheTestProxy) {
  ConnectProxy proxy(server_->port());
  const FetchTestRoute route{kFirstHost, proxy.uri(), *file_text(certificates_->certificate())};
  FetchOptions options;
  options.test_route = &route;
  options.resolve.push_back(kSecondHost + ":443:127.0.0.1");

  const auto routed = fetch_url("https://" + kFirstHost + "/standings", options);
  ASSERT_TRUE(routed.has_value()) << routed.error();
  EXPECT_EQ(*routed, "Classement é");
  const auto other = fetch_url("https://" + kSecondHost + "/standings", options);
  EXPECT_EQ(other.error(), "error sending request for url (https://" + kSecondHost + "/standings)");
  EXPECT_EQ(proxy.asked(), std::vector<std::string>{"CONNECT " + kFirstHost + ":443 HTTP/1.1"});
}

// The built-in roots alone are trusted: a server whose authority is not among them is
// refused, even when the machine's store (here pointed at that authority) would accept it.
TEST_F(FetchTest, TrustsOnlyTheBuiltInRootsByDefault) {
  EXPECT_NE(built_in_root_certificates().find("-----BEGIN CERTIFICATE-----"), std::string_view::npos);
  ::setenv("SSL_CERT_FILE", certificates_->authority().c_str(), 1);
  ::setenv("CURL_CA_BUNDLE", certificates_->authority().c_str(), 1);
  FetchOptions defaults;
  defaults.resolve = options_.resolve;
  const auto result = fetch_url(address(kFirstHost, "/standings"), defaults);
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("CURL_CA_BUNDLE");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error sending request for url (" + address(kFirstHost, "/standings") + ")");
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
