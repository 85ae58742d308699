/*
 * Exercises the pure helpers behind the page channel: the per-start channel key and its
 * comparison, the script injected into pages, the navigation and window-start filters, the JSON
 * answer envelope and the parsing of plugin command names. Each test is a table of inputs and
 * expected outcomes. The input is streamed on failure, so a broken row names itself. No window or
 * event loop is started.
 */
#include "framework/channel.hpp"
#include "framework/plugin.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace qv::framework;

// Eight calls must give eight distinct keys, each exactly 32 lower-case hex digits; an upper-case
// digit would be caught by find_first_not_of.
TEST(ChannelKey, IsFreshHexOf128BitsAtEachStart) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    auto key = generate_channel_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
    keys.insert(*key);
  }
  EXPECT_EQ(keys.size(), 8u);
}

// The rows probe a case change in the last digit, one digit short, one digit long and the empty
// string; only the exact 32-digit string matches.
TEST(ChannelKey, MatchesOnlyTheWholeKey) {
  struct Case {
    std::string_view given;
    bool matches;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef", true},
      {"0123456789abcdef0123456789abcdeF", false},
      {"0123456789abcdef0123456789abcde", false},
      {"0123456789abcdef0123456789abcdef0", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_match("0123456789abcdef0123456789abcdef", c.given), c.matches) << c.given;
}

// This checks only that the script embeds the key as a quoted literal and contains the top-frame
// and origin checks, not how it behaves in a page.
TEST(ChannelScript, CarriesTheKeyAndChecksTheFrameAndOrigin) {
  std::string script = channel_script("00112233445566778899aabbccddeeff");
  EXPECT_NE(script.find("const key = '00112233445566778899aabbccddeeff';"), std::string::npos);
  EXPECT_NE(script.find("window.top !== window.self"), std::string::npos);
  EXPECT_NE(script.find("'qiro://localhost'"), std::string::npos);
}

// Look-alike hosts fail: a suffix domain, userinfo before @ and an explicit port, so the whole
// authority must equal localhost, not just begin with it. Among about: pages only blank and srcdoc
// pass, and blob: passes only when its inner origin is ours.
TEST(Navigation, OnlyOurOriginAndEmptyDocumentsAreShown) {
  struct Case {
    std::string_view uri;
    bool allowed;
  } cases[] = {
      {"qiro://localhost/ewc_dashboard.html", true},
      {"qiro://localhost/docs/index.html?x=1#top", true},
      {"qiro://localhost", true},
      {"qiro://localhost?q", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"blob:qiro://localhost/4e1b9f6c", true},
      {"qiro://localhost.example.com/", false},
      {"qiro://localhost@example.com/", false},
      {"qiro://localhost:8080/", false},
      {"qiro://other/page.html", false},
      {"http://localhost/ewc_dashboard.html", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<p>x</p>", false},
      {"javascript:alert(1)", false},
      {"blob:https://example.com/4e1b9f6c", false},
      {"about:config", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_allowed(c.uri), c.allowed) << c.uri;
}

TEST(Navigation, WindowsStartOnApplicationPathsOnly) {
  struct Case {
    std::string_view url;
    std::string_view start;  // empty: refused
  } cases[] = {
      {"ewc_dashboard.html", "qiro://localhost/ewc_dashboard.html"},
      {"/docs/index.html", "qiro://localhost/docs/index.html"},
      {"index.html?tab=2", "qiro://localhost/index.html?tab=2"},
      {"qiro://localhost/legal/terms.html", "qiro://localhost/legal/terms.html"},
      {"https://example.com/", ""},
      {"javascript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"qiro://other/", ""},
  };
  for (const auto& c : cases) {
    auto start = window_start_uri(c.url);
    if (c.start.empty()) {
      EXPECT_FALSE(start.has_value()) << c.url;
    } else {
      // value_or turns an unexpected refusal into the text "refused" in the failure message
      // instead of throwing.
      EXPECT_EQ(start.value_or("refused"), c.start) << c.url;
    }
  }
}

// The produced text is parsed back, so comparisons are on JSON values and not on spacing or key
// order; a false flag moves the payload from value to error.
TEST(AnswerEnvelope, MarksSuccessOrErrorAndKeepsTextsAsData) {
  using nlohmann::json;
  auto envelope = [](bool ok, json value) { return json::parse(answer_envelope({ok, std::move(value)})); };
  EXPECT_EQ(envelope(true, "4.1.0"), (json{{"ok", true}, {"value", "4.1.0"}}));
  EXPECT_EQ(envelope(true, true), (json{{"ok", true}, {"value", true}}));
  EXPECT_EQ(envelope(true, nullptr), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(envelope(true, {{"race", {1, 2}}}), (json{{"ok", true}, {"value", {{"race", {1, 2}}}}}));
  EXPECT_EQ(envelope(false, "Annulé"), (json{{"ok", false}, {"error", "Annulé"}}));
  // A script close tag, a quote, a backslash and U+2028 must survive the round trip unchanged.
  EXPECT_EQ(envelope(true, "</script>\"\\\u2028"), (json{{"ok", true}, {"value", "</script>\"\\\u2028"}}));
  // A text that is not UTF-8 still gives one answer, its bad byte replaced.
  EXPECT_EQ(envelope(false, std::string("a\xff" "b")), (json{{"ok", false}, {"error", "a\xEF\xBF\xBD" "b"}}));
}

// Only the first two segments count, so a third is ignored; a missing prefix, a missing separator
// or an empty side yields no value.
TEST(PluginCommandName, SplitsPluginAndCommand) {
  struct Case {
    std::string_view name;
    std::string_view plugin, command;  // empty plugin: not a plugin command
  } cases[] = {
      {"plugin:dialog|open", "dialog", "open"},
      {"plugin:process|restart", "process", "restart"},
      {"plugin:fs|read|text", "fs", "read"},
      {"plugin:dialog", "", ""},
      {"plugin:|open", "", ""},
      {"plugin:dialog|", "", ""},
      {"dialog|open", "", ""},
  };
  for (const auto& c : cases) {
    auto parts = split_plugin_command(c.name);
    if (c.plugin.empty()) {
      EXPECT_FALSE(parts.has_value()) << c.name;
    } else {
      ASSERT_TRUE(parts.has_value()) << c.name;
      EXPECT_EQ(parts->plugin, c.plugin);
      EXPECT_EQ(parts->command, c.command);
    }
  }
}
