/*
 * Tests the extraction of inline script texts from HTML, which the asset table hashes for each
 * page's policy. Each case gives a page and the texts expected in document order, following the
 * HTML parsing rules a browser uses: comments and raw-text elements hide script tags, external and
 * empty scripts give no text, line breaks become \n and ill-formed UTF-8 or NUL becomes U+FFFD. A
 * script inside SVG makes the whole call fail rather than return text.
 */
#include "asset_table/inline_scripts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* what;
  std::string html;
  std::vector<std::string> scripts;
};

TEST(InlineScripts, AreReadAsTheBrowsersParserReadsThem) {
  const Case cases[] = {
      {"no script", "<!doctype html><p>hello</p>", {}},
      {"two scripts in order", "<script>a()</script><p>x</p><script type=module>b()</script>", {"a()", "b()"}},
      {"external and empty scripts carry no text", "<script src=app.js></script><script></script><script src=x>y</script>",
       {}},
      {"blank content is content", "<script> </script>", {" "}},
      {"src in capitals is still external", "<SCRIPT SRC='x.js'>ignored()</SCRIPT>", {}},
      {"end tag in any case, with blanks", "<script>c()</SCRIPT >d", {"c()"}},
      {"line breaks normalised", "<script>a();\r\nb();\rc();\n</script>", {"a();\nb();\nc();\n"}},
      {"a quoted > in an attribute", "<script data-x=\"a>b\">e()</script>", {"e()"}},
      {"an end tag needs its delimiter", "<script>x='</scripts>'</script>", {"x='</scripts>'"}},
      {"comments hide scripts", "<!-- <script>no()</script> --><script>yes()</script>", {"yes()"}},
      {"abrupt comment end", "<!--><script>yes()</script>", {"yes()"}},
      {"raw-text elements hide scripts", "<style>a{}</style><textarea><script>no()</script></textarea><title>"
                                          "<script>no()</script></title><script>yes()</script>",
       {"yes()"}},
      {"escaped section keeps a nested script", "<script><!--<script>x</script>y--></script>z</script>",
       {"<!--<script>x</script>y-->"}},
      {"escaped section ends at its own end tag", "<script><!-- a </script>b", {"<!-- a "}},
      {"ill-formed UTF-8 becomes U+FFFD", "<script>'\xff'</script>", {"'\xEF\xBF\xBD'"}},
      {"UTF-8 kept as it is", "<script>'é — ✓'</script>", {"'é — ✓'"}},
      {"NUL becomes U+FFFD", std::string("<script>a", 9) + std::string(1, '\0') + "b</script>", {"a\xEF\xBF\xBD" "b"}},
      {"unclosed script runs to the end", "<script>tail()", {"tail()"}},
  };
  for (const Case& test : cases) {
    const auto scripts = qv::tools::inline_scripts(test.html);
    ASSERT_TRUE(scripts) << test.what << ": " << scripts.error();
    EXPECT_EQ(*scripts, test.scripts) << test.what;
  }
}

TEST(InlineScripts, AScriptInsideSvgIsRefusedRatherThanHashedWrongly) {
  EXPECT_FALSE(qv::tools::inline_scripts("<svg><script>a&amp;b</script></svg>"));
  // Self-closing and closed svg elements before a script do not count as the script being inside
  // SVG.
  EXPECT_TRUE(qv::tools::inline_scripts("<svg/><svg><path/></svg><script>ok()</script>"));
}

}  // namespace
