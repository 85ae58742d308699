/*
 * Checks compose_csp_header, which takes a page by reference, the script hashes and a security
 * configuration, and returns the Content-Security-Policy header or an error. In the cases checked,
 * script-src gains 'self' followed by the hashes, and each nonce placeholder in the page is
 * replaced by a fresh number that is listed in its directive. Directives named in the
 * configuration's list keep their sources and leave their placeholders untouched. All other
 * directives come back as written, in their original order.
 */
#include "context/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using qv::context::compose_csp_header;
using qv::framework::SecurityConfig;

// Nine directives; script-src starts with 'self' only.
const std::string kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: "
    "https://maker.test; font-src 'self' data:; connect-src 'self' https://maker.test wss://maker.test "
    "https://timing.test; frame-src 'self'; object-src 'none'; base-uri 'self'";

const std::vector<std::string_view> kHashes = {"'sha256-one'", "'sha256-two'"};

// Splits a header on "; " and keys each piece by its first word, keeping the whole piece. For
// example, "style-src 'self' 'unsafe-inline'" is stored under "style-src". The last piece has no
// separator, so find's npos is clamped to the header size, and the step past it ends the loop. A
// repeated directive keeps its last piece.
std::map<std::string, std::string> directives(const std::string& header) {
  std::map<std::string, std::string> result;
  std::size_t start = 0;
  while (start < header.size()) {
    const std::size_t end = std::min(header.find("; ", start), header.size());
    const std::string piece = header.substr(start, end - start);
    result[piece.substr(0, piece.find(' '))] = piece;
    start = end + 2;
  }
  return result;
}

// The second case shows that extra spaces are dropped and that a missing script-src is appended at
// the end. The third shows that an existing 'self' stays where it is and hashes go after the
// existing sources. The fourth shows that, with no hashes and no nonces, not even 'self' is added.
TEST(ContentSecurityPolicy, ScriptSrcReceivesSelfThenTheHashesAndNothingElseChanges) {
  struct Case {
    const char* what;
    std::string policy;
    std::vector<std::string_view> hashes;
    std::string expected;
  };
  const Case cases[] = {
      {"the application's policy", kPolicy, kHashes,
       "default-src 'self'; script-src 'self' 'sha256-one' 'sha256-two'; style-src 'self' 'unsafe-inline'; img-src "
       "'self' data: blob: https://maker.test; font-src 'self' data:; connect-src 'self' https://maker.test "
       "wss://maker.test https://timing.test; frame-src 'self'; object-src 'none'; base-uri 'self'"},
      {"a policy without script-src gains one", "default-src 'none';  img-src data: ", kHashes,
       "default-src 'none'; img-src data:; script-src 'self' 'sha256-one' 'sha256-two'"},
      {"'self' is not repeated", "script-src https://cdn.test 'self'", {"'sha256-x'"},
       "script-src https://cdn.test 'self' 'sha256-x'"},
      {"nothing to add leaves the policy as written", "default-src 'self'; script-src https://a.test", {},
       "default-src 'self'; script-src https://a.test"},
  };
  for (const Case& test : cases) {
    std::string page = "<p>no placeholder</p>";
    const auto header = compose_csp_header(page, test.hashes, SecurityConfig{test.policy, {"style-src"}, false});
    ASSERT_TRUE(header) << test.what;
    EXPECT_EQ(*header, test.expected) << test.what;
    // With no placeholder in the page, the page comes back unchanged.
    EXPECT_EQ(page, "<p>no placeholder</p>") << test.what;
  }
  std::string page;
  const auto header = compose_csp_header(page, kHashes, SecurityConfig{kPolicy, {"style-src"}, false});
  // An empty page adds no nonce, and no directive is added or lost.
  EXPECT_EQ(directives(*header).size(), 9u);
  EXPECT_EQ(directives(*header)["style-src"], "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(header->find("'nonce-"), std::string::npos);
}

TEST(ContentSecurityPolicy, EachPlaceholderGetsAFreshNonceListedBeforeTheHashes) {
  const std::string original = "<script nonce=\"__QV_SCRIPT_NONCE__\">a()</script>"
                               "<script nonce=\"__QV_SCRIPT_NONCE__\">b()</script>"
                               "<style nonce=\"__QV_STYLE_NONCE__\"></style>";
  const SecurityConfig security{kPolicy, {"style-src"}, false};
  std::vector<std::string> seen;
  // Serves the same page twice. Each of the two script placeholders must receive its own decimal
  // nonce, listed in page order before the hashes, while the exempt style placeholder stays
  // literal.
  for (int request = 0; request < 2; ++request) {
    std::string page = original;
    const auto header = compose_csp_header(page, kHashes, security);
    ASSERT_TRUE(header);
    std::smatch match;
    const std::regex served(R"re(<script nonce="(\d+)">a\(\)</script><script nonce="(\d+)">b\(\)</script>)re"
                            R"re(<style nonce="__QV_STYLE_NONCE__"></style>)re");
    ASSERT_TRUE(std::regex_match(page, match, served)) << page;
    EXPECT_EQ(directives(*header)["script-src"],
              "script-src 'self' 'nonce-" + match[1].str() + "' 'nonce-" + match[2].str() + "' 'sha256-one' 'sha256-two'");
    // The exempt style-src keeps its sources and its placeholder.
    EXPECT_EQ(directives(*header)["style-src"], "style-src 'self' 'unsafe-inline'");
    seen.push_back(match[1]);
    seen.push_back(match[2]);
  }
  std::sort(seen.begin(), seen.end());
  // After sorting, any nonce repeated within or across the two requests would sit next to its
  // copy, and unique would then stop short of the end.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "a nonce was served twice";

  std::string page = original;
  // With an empty exemption list, style-src also gets a nonce, and no placeholder of either kind
  // survives in the page.
  const auto unexempted = compose_csp_header(page, {}, SecurityConfig{kPolicy, {}, false});
  ASSERT_TRUE(unexempted);
  EXPECT_TRUE(std::regex_search(directives(*unexempted)["style-src"],
                                std::regex(R"(^style-src 'self' 'unsafe-inline' 'nonce-\d+'$)")));
  EXPECT_EQ(page.find("__QV_"), std::string::npos);
}

}  // namespace
