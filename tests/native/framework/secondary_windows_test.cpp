// Windows a page opens: one per label (asking again brings the open one forward, it is
// no error), focus on request, and none outliving the configured window that serves them.
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "framework/builder.hpp"

using namespace qv::framework;
using nlohmann::json;

namespace {

// Keeps what the page notes; ends nothing, so the test sees how the program ends.
CommandHandler noting_to(json& notes) {
  // The handler keeps a reference to `notes`, so `notes` must outlive the run; any call not named
  // "note" returns false and is left to other handling, which is how the page's window commands
  // get through.
  return [&notes](Call& call) {
    if (call.name != "note") return false;
    // `std::get` throws `std::bad_variant_access` if the page sent bytes instead of JSON.
    notes.push_back(std::get<json>(call.payload));
    // Answering lets the page's `await` return, so the close call after it is reached.
    call.responder.resolve(nullptr);
    return true;
  };
}

}  // namespace

// The duplicate open is answered with `existing: true` and adds no window, so exactly three labels
// are listed, in the order they were opened.
TEST(SecondaryWindows, OneWindowPerLabelFocusedOnRequestAndClosedWithTheMainWindow) {
  const std::string page = qv::test::page_running(R"js(
  const invoke = (name, args) => settle(window.__QV_NATIVE__.invoke(name, args));
  const open = (label) => invoke('plugin:webview|create_webview_window',
                                 { options: { label, url: 'panel.html', width: 210, height: 240 } });
  results.first = await open('w_panel');
  results.again = await open('w_panel');
  results.other = await open('w_tv');
  results.focus = await invoke('plugin:window|set_focus', { label: 'w_panel' });
  results.windows = await invoke('plugin:window|get_all_windows', {});
  await window.__QV_NATIVE__.invoke('note', results);
  // Closing the main window: the two others go with it and the loop ends by itself.
  await window.__QV_NATIVE__.invoke('plugin:window|close', {});
  )js");
  ApplicationContext context = qv::test::page_context(
      "com.example.secondary", {{"/page.html", page}, {"/panel.html", "<p>panel</p>"}},
      {qv::test::window_on("main", "page.html")});
  // Each command the page uses is granted; one left out would be refused instead of run.
  qv::test::grant(context, {"plugin:webview|create_webview_window", "plugin:window|set_focus",
                            "plugin:window|get_all_windows", "plugin:window|close"});
  json notes = json::array();
  Builder builder;
  builder.invoke_handler(noting_to(notes));
  // `notes` is streamed on failure so that a wrong exit status shows what the page saw.
  ASSERT_EQ(qv::test::run_app(std::move(builder), std::move(context)), 0) << notes;
  ASSERT_EQ(notes.size(), 1u);
  const json& seen = notes[0];
  EXPECT_EQ(seen["first"], (json{{"value", {{"label", "w_panel"}}}}));
  EXPECT_EQ(seen["again"], (json{{"value", {{"label", "w_panel"}, {"existing", true}}}}));
  EXPECT_EQ(seen["other"], (json{{"value", {{"label", "w_tv"}}}}));
  // `set_focus` answers with null, which `settle` wraps as `{value: null}`.
  EXPECT_EQ(seen["focus"], (json{{"value", nullptr}}));
  EXPECT_EQ(seen["windows"], (json{{"value", {"main", "w_panel", "w_tv"}}}));
}

TEST(SecondaryWindows, ClosingASecondaryWindowLeavesTheMainWindowOpen) {
  // Closing takes effect after the call is answered, so the page asks for the window list up to 50
  // times, 40 ms apart (about 2 s), until only one window remains.
  const std::string page = qv::test::page_running(R"js(
  const invoke = (name, args) => settle(window.__QV_NATIVE__.invoke(name, args));
  await invoke('plugin:webview|create_webview_window', { options: { label: 'w_panel', url: 'panel.html' } });
  await invoke('plugin:window|close', { label: 'w_panel' });
  let windows;
  for (let i = 0; i < 50; i += 1) {
    windows = await invoke('plugin:window|get_all_windows', {});
    if (windows.value?.length === 1) break;
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  await window.__QV_NATIVE__.invoke('report', { windows });
  )js");
  ApplicationContext context = qv::test::page_context(
      "com.example.secondary-close", {{"/page.html", page}, {"/panel.html", "<p>panel</p>"}},
      {qv::test::window_on("main", "page.html")});
  qv::test::grant(context, {"plugin:webview|create_webview_window", "plugin:window|get_all_windows",
                            "plugin:window|close"});
  json report;
  Builder builder;
  builder.invoke_handler(qv::test::reporting_to(report));
  ASSERT_EQ(qv::test::run_app(std::move(builder), std::move(context)), 0) << report;
  // Only "main" is left; `w_panel` closed alone.
  EXPECT_EQ(report["windows"], (json{{"value", {"main"}}}));
}
