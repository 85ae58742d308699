/*
 * Checks read_window_config, which turns a JSON object into a WindowConfig or an error worded in
 * the style of field deserialisation messages. Every key is accepted in camelCase or in its dashed
 * form, and both forms give the same config. Wrong value types, unknown keys, a key given in both
 * forms, non-object input and out-of-range geometry are all refused. window_config_keys lists the
 * accepted names in order, and that list is also what the unknown-key message quotes.
 */
#include "framework/window_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using qv::framework::read_window_config;
using qv::framework::WindowConfig;

// Turns each capital letter into '-' followed by its lower-case form. For example,
// "dragDropEnabled" becomes "drag-drop-enabled", while "x" and "label" stay as they are.
std::string dashed(std::string_view camel) {
  std::string text;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      text += '-';
      text += static_cast<char>(c - 'A' + 'a');
    } else {
      text += c;
    }
  }
  return text;
}

// One key of a window description, with a JSON value it accepts and one it refuses.
struct KeyCase {
  const char* key;
  const char* valid;  // JSON
  const char* wrong;  // JSON of a value the key refuses
};

// Every key of a window description with a value it takes and one it refuses.
const KeyCase kKeyCases[] = {
    {"label", R"("w_x")", "1"},
    {"create", "false", R"("no")"},
    {"url", R"("https://example.org/")", "null"},
    {"userAgent", "null", "5"},
    {"dragDropEnabled", "false", "0"},
    {"center", "true", R"("yes")"},
    {"x", "10", R"("10")"},
    {"y", "null", "true"},
    {"width", "1024.5", "null"},
    {"height", "700", R"("700")"},
    {"minWidth", "1200", "[]"},
    {"minHeight", "null", "{}"},
    {"maxWidth", "3000", R"("x")"},
    {"maxHeight", "2000", "false"},
    {"preventOverflow", R"({"width": 10, "height": 20})", R"("yes")"},
    {"resizable", "false", "1"},
    {"maximizable", "false", "null"},
    {"minimizable", "false", R"("false")"},
    {"closable", "false", "[true]"},
    {"title", R"("Qiro Vantor")", "false"},
    {"fullscreen", "true", "1"},
    {"focus", "false", "0"},
    {"focusable", "false", R"("")"},
    {"transparent", "true", "{}"},
    {"maximized", "true", "null"},
    {"visible", "false", "2"},
    {"decorations", "false", R"("off")"},
    {"alwaysOnBottom", "true", "1"},
    {"alwaysOnTop", "true", "0"},
    {"visibleOnAllWorkspaces", "true", R"("all")"},
    {"contentProtected", "true", "null"},
    {"skipTaskbar", "true", "1"},
    {"windowClassname", R"("qiro")", "7"},
    {"theme", R"("dark")", R"("blue")"},
    {"titleBarStyle", R"("Overlay")", "null"},
    {"trafficLightPosition", R"({"x": 1, "y": 2})", "[1, 2]"},
    {"hiddenTitle", "true", R"("yes")"},
    {"acceptFirstMouse", "true", "1"},
    {"tabbingIdentifier", "null", "[]"},
    {"additionalBrowserArgs", R"("--disable-gpu")", "true"},
    {"shadow", "false", "0"},
    {"windowEffects", R"({"effects": []})", R"("blur")"},
    {"incognito", "true", "1"},
    {"parent", R"("main")", "1"},
    {"proxyUrl", R"("http://127.0.0.1:8080")", "{}"},
    {"zoomHotkeysEnabled", "true", R"("on")"},
    {"browserExtensionsEnabled", "true", "null"},
    {"useHttpsScheme", "true", "1"},
    {"devtools", "true", R"("true")"},
    {"backgroundColor", R"("#112233")", R"("red")"},
    {"backgroundThrottling", R"("suspend")", R"("off")"},
    {"javascriptDisabled", "true", "0"},
    {"allowLinkPreview", "false", "1"},
    {"disableInputAccessoryView", "true", "null"},
    {"dataDirectory", R"("/tmp/x")", "false"},
    {"dataStoreIdentifier", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]", "[1, 2, 3]"},
    {"scrollBarStyle", R"("fluentOverlay")", R"("thin")"},
    {"activityName", R"("main")", "1"},
    {"createdByActivityName", "null", "true"},
    {"requestedBySceneIdentifier", R"("scene")", "[]"},
    {"generalAutofillEnabled", "false", R"("no")"},
};

TEST(WindowConfig, AcceptsEachOfItsKeysCamelCaseOrDashedAndRefusesWrongTypes) {
  std::vector<std::string_view> names;
  for (const KeyCase& test : kKeyCases) {
    names.push_back(test.key);
    const json valid = json::parse(test.valid);
    const auto camel = read_window_config(json{{test.key, valid}});
    ASSERT_TRUE(camel) << test.key << ": " << camel.error();
    const auto dash = read_window_config(json{{dashed(test.key), valid}});
    ASSERT_TRUE(dash) << dashed(test.key) << ": " << dash.error();
    EXPECT_EQ(*camel, *dash) << test.key;

    const auto wrong = read_window_config(json{{test.key, json::parse(test.wrong)}});
    ASSERT_FALSE(wrong) << test.key << " took " << test.wrong;
    // The refusal must name the key in its camelCase form between backticks.
    EXPECT_NE(wrong.error().find(std::string("`") + test.key + "`"), std::string::npos) << wrong.error();
  }
  // The accepted names must appear in the same order as the table above and number 61.
  const auto keys = qv::framework::window_config_keys();
  EXPECT_EQ(std::vector(keys.begin(), keys.end()), names);
  EXPECT_EQ(keys.size(), 61u);
}

// Keys left out take their defaults: 800 by 600, not centred, decorated and resizable. An empty
// object is also accepted and gets "index.html" as its URL.
TEST(WindowConfig, AWindowWithOnlyALabelAndAUrlGetsTheFrameworkDefaults) {
  const auto config = read_window_config(json{{"label", "w_panel"}, {"url", "ewc_dashboard.html#panel"}});
  ASSERT_TRUE(config) << config.error();
  WindowConfig expected;
  expected.label = "w_panel";
  expected.url = "ewc_dashboard.html#panel";
  EXPECT_EQ(*config, expected);
  EXPECT_EQ(config->width, 800);
  EXPECT_EQ(config->height, 600);
  EXPECT_FALSE(config->center);
  EXPECT_TRUE(config->decorations);
  EXPECT_TRUE(config->resizable);
  EXPECT_EQ(read_window_config(json::object())->url, "index.html");
}

// Dashed and camelCase keys may be mixed in one object, a null "x" leaves the position unset, and
// each given value is kept as written.
TEST(WindowConfig, KeepsTheValuesItCanHonour) {
  const auto config = read_window_config(json::parse(R"({
    "label": "main", "url": "ewc_dashboard.html", "title": "Qiro Vantor", "center": true,
    "width": 1600, "height": 960, "min-width": 1200, "minHeight": 700, "x": null,
    "devtools": false, "parent": "main", "user-agent": "UA", "always-on-top": true, "theme": "light"})"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->title, "Qiro Vantor");
  EXPECT_TRUE(config->center);
  EXPECT_EQ(config->width, 1600);
  EXPECT_EQ(config->height, 960);
  EXPECT_EQ(config->min_width, 1200);
  EXPECT_EQ(config->min_height, 700);
  EXPECT_EQ(config->x, std::nullopt);
  EXPECT_EQ(config->devtools, false);
  EXPECT_EQ(config->parent, "main");
  EXPECT_EQ(config->user_agent, "UA");
  EXPECT_TRUE(config->always_on_top);
}

// A key given in both forms counts as a duplicate and is reported under its camelCase name. Names
// in any other spelling are unknown, and a JSON array or string is refused by its type before any
// key is read.
TEST(WindowConfig, RefusesUnknownRepeatedAndNonObjectDescriptions) {
  const auto dashed_flag = read_window_config(json{{"label", "w_x"}, {"drag-drop-enabled", false}});
  const auto camel_flag = read_window_config(json{{"label", "w_x"}, {"dragDropEnabled", false}});
  ASSERT_TRUE(dashed_flag && camel_flag);
  EXPECT_EQ(*dashed_flag, *camel_flag);
  EXPECT_FALSE(dashed_flag->drag_drop_enabled);

  struct Case {
    const char* what;
    json value;
    std::string error_start;
  };
  const Case cases[] = {
      {"both forms of one key", json{{"dragDropEnabled", true}, {"drag-drop-enabled", false}},
       "duplicate field `dragDropEnabled`"},
      {"an unknown key", json{{"label", "w_x"}, {"colour", "red"}}, "unknown field `colour`, expected one of `label`, "},
      {"a dashed key in the wrong case", json{{"Min-Width", 3}}, "unknown field `Min-Width`"},
      {"a camel key written in lower case", json{{"minwidth", 3}}, "unknown field `minwidth`"},
      {"a list", json::array({1}), "invalid type: a sequence"},
      {"a text", json("main"), "invalid type: string \"main\""},
  };
  for (const Case& test : cases) {
    const auto config = read_window_config(test.value);
    ASSERT_FALSE(config) << test.what;
    EXPECT_TRUE(config.error().starts_with(test.error_start)) << test.what << ": " << config.error();
  }
  // The unknown-key text lists every accepted name.
  const auto unknown = read_window_config(json{{"colour", "red"}});
  for (std::string_view key : qv::framework::window_config_keys()) {
    EXPECT_NE(unknown.error().find("`" + std::string(key) + "`"), std::string::npos) << key;
  }
}

// Width and height must be numbers, while the other geometry keys also accept null, which is why
// the expected error wording differs. In the cases checked, -32768 and 32767 are accepted, and
// values just past them, such as 32767.5 or -32768.5, are refused. Refused floating-point values
// are printed either with a trailing ".0" or in exponent form, as "1e+300" shows.
TEST(WindowConfig, RefusesGeometryNoWindowCanHave) {
  struct Case {
    const char* key;
    const char* value;  // JSON, as the page's channel hands it over
    const char* refused_as;  // how the error names the value; null when it is taken
  };
  const Case cases[] = {
      {"width", "1e10", "floating point `10000000000.0`"},
      {"height", "-5", "integer `-5`"},
      {"width", "32767", nullptr},
      {"width", "32767.5", "floating point `32767.5`"},
      {"x", "1e300", "floating point `1e+300`"},
      {"y", "-1000000", "integer `-1000000`"},
      {"x", "-32768", nullptr},
      {"y", "-32768.5", "floating point `-32768.5`"},
      {"minWidth", "40000", "integer `40000`"},
      {"minHeight", "-1", "integer `-1`"},
      {"maxWidth", "1.7e308", "floating point `1.7e+308`"},
      {"maxHeight", "0", nullptr},
  };
  for (const Case& test : cases) {
    const auto config = read_window_config(json{{"label", "w_x"}, {test.key, json::parse(test.value)}});
    if (!test.refused_as) {
      EXPECT_TRUE(config) << test.key << " = " << test.value << ": " << config.error();
      continue;
    }
    ASSERT_FALSE(config) << test.key << " = " << test.value;
    // Only width and height reject null, so only their message expects "a number".
    const bool size = std::string_view(test.key) == "width" || std::string_view(test.key) == "height";
    EXPECT_EQ(config.error(), std::string("invalid type: ") + test.refused_as + ", expected " +
                                  (size ? "a number" : "a number or null") + " for field `" + test.key + "`");
  }
}

}  // namespace
