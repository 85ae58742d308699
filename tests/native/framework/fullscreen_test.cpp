// The window plugin's full screen, as the page asks for it: the argument read strictly,
// the window asked to go full screen and back (the window manager carries it out; none
// runs under the test's X server, so the state itself is not awaited here).
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "framework/builder.hpp"

using namespace qv::framework;
using nlohmann::json;

TEST(WindowPlugin, SetsFullScreenFromAStrictBoolean) {
  const std::string page = qv::test::page_running(R"js(
  const call = (args) => settle(window.__QV_NATIVE__.invoke('plugin:window|set_fullscreen', args));
  results.calls = [await call({ fullscreen: true }), await call({ fullscreen: false }), await call({}),
                   await call({ fullscreen: 'true' }), await call({ fullscreen: true, label: 'w_none' })];
  results.refused = await settle(window.__QV_NATIVE__.invoke('plugin:window|set_size', { size: {} }));
  await window.__QV_NATIVE__.invoke('report', results);
  )js");
  ApplicationContext context = qv::test::page_context("com.example.fullscreen", {{"/page.html", page}},
                                                      {qv::test::window_on("main", "page.html")});
  qv::test::grant(context, {"plugin:window|set_fullscreen"});
  json report;
  Builder builder;
  builder.invoke_handler(qv::test::reporting_to(report));
  ASSERT_EQ(qv::test::run_app(std::move(builder), std::move(context)), 0) << report;
  const auto value = [](json v) { return json{{"value", std::move(v)}}; };
  const auto error = [](std::string text) { return json{{"error", std::move(text)}}; };
  EXPECT_EQ(report["calls"], (json{value(nullptr), value(nullptr),
                                   error("invalid args `fullscreen` for command `set_fullscreen`: missing required key fullscreen"),
                                   error("invalid args `fullscreen` for command `set_fullscreen`: expected a boolean"),
                                   error("Fenêtre « w_none » introuvable.")}));
  EXPECT_EQ(report["refused"], error("Command plugin:window|set_size not allowed by ACL"));
}
