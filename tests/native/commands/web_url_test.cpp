#include "commands/web_url.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

using qv::commands::parse_web_url;
using nlohmann::json;

namespace {

std::string strip_leading_c0_and_spaces(const std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  return text.substr(first);
}

// Some inputs hold unpaired surrogates, which a browser turns into U+FFFD before it
// parses; the JSON reader refuses them, so they are replaced in the text first.
std::string replace_lone_surrogates(std::string text) {
  const auto surrogate_at = [&](std::size_t at, char low, char high) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 2])));
    const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 3])));
    return first == 'D' && second >= low && second <= high;
  };
  for (std::size_t at = 0; at + 6 <= text.size(); ++at) {
    if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\\') {
      ++at;  // an escaped backslash, not an escape
      continue;
    }
    if (surrogate_at(at, '8', 'B')) {
      if (surrogate_at(at + 6, 'C', 'F')) {
        at += 11;
        continue;
      }
      text.replace(at + 2, 4, "FFFD");
    } else if (surrogate_at(at, 'C', 'F')) {
      text.replace(at + 2, 4, "FFFD");
    }
  }
  return text;
}

bool starts_with_http_scheme(const std::string& text) {
  std::string lower;
  for (char c : text.substr(0, 6)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.starts_with("http:") || lower.starts_with("https:");
}

// The shared web-platform cases, read once per test.
json read_shared_cases() {
  std::ifstream file(QV_URL_TEST_CASES);
  if (!file) return json::array();
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(replace_lone_surrogates(text.str()));
}

// What differs between a parse and the case's expectation; empty when they agree.
std::string compare_with_case(const std::optional<qv::commands::WebUrl>& url, const json& entry, bool should_fail,
                              bool check_hostname) {
  std::ostringstream problem;
  if (should_fail) {
    if (url) problem << "parsed as " << url->href() << " but must fail";
  } else if (!url) {
    problem << "failed, expected " << entry["href"].get<std::string>();
  } else {
    const std::string port = url->port ? std::to_string(*url->port) : "";
    if (url->href() != entry["href"]) problem << "href " << url->href() << " != " << entry["href"] << "; ";
    if (url->host_and_port() != entry["host"]) problem << "host " << url->host_and_port() << "; ";
    if (check_hostname && url->host != entry["hostname"]) problem << "hostname " << url->host << "; ";
    if (port != entry["port"]) problem << "port " << port << "; ";
  }
  return problem.str();
}

// Every shared case whose input is an absolute http or https address read without a
// base: the parser must give the listed address, host, host name and port, or fail
// exactly where the case fails.
TEST(WebUrl, PassesTheSharedWebPlatformCases) {
  const json cases = read_shared_cases();
  ASSERT_FALSE(cases.empty()) << "shared/testdata/wpt-urltestdata.json not found beside the checkout";
  int taken = 0, failures = 0, passed = 0;
  for (const json& entry : cases) {
    if (!entry.is_object()) continue;
    const json& base = entry["base"];
    if (!base.is_null() && base != "about:blank") continue;
    const std::string input = entry["input"];
    if (!starts_with_http_scheme(strip_leading_c0_and_spaces(input))) continue;
    ++taken;
    const bool should_fail = entry.value("failure", false);
    failures += should_fail;
    const std::string problem = compare_with_case(parse_web_url(input), entry, should_fail, true);
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << json(input).dump() << ": " << problem;
    }
  }
  std::cout << "web-platform URL cases: " << taken << " taken (" << failures << " failures), " << passed
            << " passed\n";
  EXPECT_EQ(taken, 255);
  EXPECT_EQ(failures, 149);
  EXPECT_EQ(passed, taken);
}

bool starts_with_a_scheme(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Every shared case read against an http or https base whose result is an http or https
// address, or that fails without naming another scheme: the way a redirect's Location is
// read against the address that answered it.
TEST(WebUrl, PassesTheSharedWebPlatformCasesAgainstABase) {
  const json cases = read_shared_cases();
  ASSERT_FALSE(cases.empty()) << "shared/testdata/wpt-urltestdata.json not found beside the checkout";
  int taken = 0, failures = 0, passed = 0;
  for (const json& entry : cases) {
    if (!entry.is_object() || !entry["base"].is_string()) continue;
    const std::string base_text = entry["base"];
    if (!starts_with_http_scheme(base_text)) continue;
    const std::string input = entry["input"];
    const bool should_fail = entry.value("failure", false);
    const std::string stripped = strip_leading_c0_and_spaces(input);
    if (should_fail ? starts_with_a_scheme(stripped) && !starts_with_http_scheme(stripped)
                    : !starts_with_http_scheme(entry["href"].get<std::string>()))
      continue;
    ++taken;
    failures += should_fail;
    const auto base = parse_web_url(base_text);
    ASSERT_TRUE(base) << base_text;
    const std::string problem = compare_with_case(parse_web_url(input, *base), entry, should_fail, false);
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << json(input).dump() << " against " << base_text << ": " << problem;
    }
  }
  std::cout << "web-platform URL cases against a base: " << taken << " taken (" << failures << " failures), "
            << passed << " passed\n";
  EXPECT_EQ(taken, 149);
  EXPECT_EQ(failures, 44);
  EXPECT_EQ(passed, taken);
}

TEST(WebUrl, KeepsCredentialsOutOfTheShownForm) {
  const auto url = parse_web_url("  HTTPS://User:Secret@Live.Example:8443/a/../b?x#y \n");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://User:Secret@live.example:8443/b?x#y");
  EXPECT_EQ(url->href_without_credentials(), "https://live.example:8443/b?x#y");
  EXPECT_EQ(url->host, "live.example");
}

TEST(WebUrl, RecognisesOtherSchemesByNameAndRefusesNonAddresses) {
  for (const char* text : {"mailto:someone@example.com", "ftp://example.com/", "javascript:alert(1)"}) {
    const auto url = parse_web_url(text);
    ASSERT_TRUE(url) << text;
    EXPECT_NE(url->scheme, "https") << text;
  }
  for (const char* text : {"", "   ", "example.com/path", "//example.com", "1http://x", "https://", "https://exa mple"}) {
    EXPECT_FALSE(parse_web_url(text)) << text;
  }
}

}  // namespace
