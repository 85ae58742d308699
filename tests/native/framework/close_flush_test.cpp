// The close flush: closing the window, or the process plugin's exit and restart, first
// lets the page finish its saves, within a time limit (real windows, under Xvfb).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app_harness.hpp"
#include "framework/builder.hpp"
#include "framework/plugins.hpp"

using namespace qv::framework;
using nlohmann::json;
using qv::test::page_context;
using qv::test::page_running;
using qv::test::run_app;
using qv::test::window_on;

namespace {

// The page's flush saves after `delay_ms` (or never, for -1), through the command "saved".
std::string flushing_page(int delay_ms, std::string_view then) {
  // flushForTest returns a promise that settles only after "saved" is answered; with delay_ms at
  // -1 no timer is set, so the promise never settles.
  std::string body = "window.flushForTest = () => new Promise((resolve) => {";
  if (delay_ms >= 0) {
    body += "setTimeout(() => window.__QV_NATIVE__.invoke('saved', {}).then(resolve), " + std::to_string(delay_ms) + ");";
  }
  // The page reports ready only after defining the hook, so whatever `then` triggers always finds
  // flushForTest in place.
  body += "});\nawait window.__QV_NATIVE__.invoke('ready', {});\n";
  body += then;
  return page_running(body);
}

// Filled by the handler while run_app runs, and read by the test only after run_app returns.
struct Seen {
  std::vector<std::string> calls;
  // True when window "main" could still be found at the moment of "saved", showing that the save
  // came before the window went away.
  bool window_open_at_save = false;
};

// Records the page's calls.
CommandHandler recording(Seen& seen) {
  return [&seen](Call& call) {
    // Other names return false, leaving those calls unhandled by this handler.
    if (call.name != "ready" && call.name != "saved") return false;
    seen.calls.push_back(call.name);
    if (call.name == "saved") seen.window_open_at_save = call.app.window("main").has_value();
    // Every recorded call is resolved with null, so the page's await can go on.
    call.responder.resolve(nullptr);
    return true;
  };
}

// The page then asks its window to close, as the window's close button does.
constexpr std::string_view kClose = "await window.__QV_NATIVE__.invoke('plugin:window|close', {});";

// The page saves after delay_ms, then asks to close its own window; only the close command is
// granted.
ApplicationContext closing_context(std::string identifier, int delay_ms) {
  ApplicationContext context = page_context(std::move(identifier), {{"/page.html", flushing_page(delay_ms, kClose)}},
                                            {window_on("main", "page.html")});
  qv::test::grant(context, {"plugin:window|close"});
  return context;
}

// Runs the script in window main and waits for its result for at most `limit`.
CloseFlush flush_within(std::chrono::milliseconds limit) {
  return {"main", "return await window.flushForTest();", limit};
}

}  // namespace

TEST(CloseFlush, ClosingTheWindowWaitsForThePageToSave) {
  ApplicationContext context = closing_context("com.example.flush-close", 300);
  Seen seen;
  Builder builder;
  builder.invoke_handler(recording(seen));
  builder.close_flush(flush_within(std::chrono::seconds(10)));
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 0);
  // ready then saved, with main still open at save time: the close waited for the 300 ms save.
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ready", "saved"}));
  EXPECT_TRUE(seen.window_open_at_save);
}

TEST(CloseFlush, APageThatNeverAnswersClosesAtTheTimeLimit) {
  ApplicationContext context = closing_context("com.example.flush-hang", -1);
  Seen seen;
  Builder builder;
  builder.invoke_handler(recording(seen));
  builder.close_flush(flush_within(std::chrono::milliseconds(400)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 0);
  // A loose bound that only shows run_app did not hang; the 400 ms limit plus startup stays far
  // below 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // No "saved" arrives: the flush was abandoned at its limit, yet the program still ends with
  // status 0.
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ready"}));
}

TEST(CloseFlush, ProcessExitSavesFirstAndKeepsItsStatus) {
  ApplicationContext context = page_context(
      "com.example.flush-exit",
      {{"/page.html", flushing_page(200, "await window.__QV_NATIVE__.invoke('plugin:process|exit', { code: 7 });")}},
      {window_on("main", "page.html")});
  qv::test::grant(context, {"plugin:process|exit"});
  Seen seen;
  Builder builder;
  builder.plugin(process_plugin());
  builder.invoke_handler(recording(seen));
  builder.close_flush(flush_within(std::chrono::seconds(10)));
  // Status 7 passed by the page to exit survives the flush that runs before the process ends.
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 7);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ready", "saved"}));
  EXPECT_TRUE(seen.window_open_at_save);
}

// With no close_flush set, the window closes without calling flushForTest, so even a 0 ms save
// never reports.
TEST(CloseFlush, WithoutOneTheWindowClosesAtOnce) {
  ApplicationContext context = closing_context("com.example.flush-none", 0);
  Seen seen;
  Builder builder;
  builder.invoke_handler(recording(seen));
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 0);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ready"}));
}

TEST(CloseFlush, EndingTheMainWindowFromAnyWindowSavesFirst) {
  // Waits until the window `label` is gone, then tells the test.
  const auto done_once_gone = [](std::string label) {
    // Polls the window list every 50 ms until `label` is missing, then sends done.
    return "const native = window.__QV_NATIVE__;\n"
           "while ((await native.invoke('plugin:window|get_all_windows', {})).includes('" + label + "')) {\n"
           "  await new Promise((resolve) => setTimeout(resolve, 50));\n"
           "}\n"
           "await native.invoke('done', {});";
  };
  struct Case {
    const char* what;
    std::string main_then;  // what the main window's page does once ready
    std::string side_does;  // what the secondary window's page does
    std::vector<std::string> calls;
  };
  // In the last case, destroying w_side triggers no flush; main saves only when done calls exit,
  // which gives the order ready, done, saved.
  const Case cases[] = {
      {"a secondary window destroys main", "",
       "await window.__QV_NATIVE__.invoke('plugin:window|destroy', { label: 'main' });\n" + done_once_gone("main"),
       {"ready", "saved", "done"}},
      {"a secondary window closes main", "",
       "await window.__QV_NATIVE__.invoke('plugin:window|close', { label: 'main' });\n" + done_once_gone("main"),
       {"ready", "saved", "done"}},
      {"main destroys itself", "await window.__QV_NATIVE__.invoke('plugin:window|destroy', {});", done_once_gone("main"),
       {"ready", "saved", "done"}},
      {"main destroys a secondary window",
       "while (!(await window.__QV_NATIVE__.invoke('plugin:window|get_all_windows', {})).includes('w_side')) {\n"
       "  await new Promise((resolve) => setTimeout(resolve, 50));\n"
       "}\n"
       "await window.__QV_NATIVE__.invoke('plugin:window|destroy', { label: 'w_side' });\n" + done_once_gone("w_side"),
       // Only the program's end then asks the main page.
       "", {"ready", "done", "saved"}},
  };
  // Gives each case its own identifier, from flush-ending-1 to flush-ending-4.
  int number = 0;
  for (const Case& test : cases) {
    ApplicationContext context = page_context(
        "com.example.flush-ending-" + std::to_string(++number),
        {{"/page.html", flushing_page(200, test.main_then)}, {"/side.html", page_running(test.side_does)}},
        {window_on("main", "page.html")});
    qv::test::grant(context, {"plugin:window|close", "plugin:window|destroy", "plugin:window|get_all_windows"});
    Seen seen;
    CommandHandler record = recording(seen);
    Builder builder;
    builder.invoke_handler([&seen, record](Call& call) {
      // Each ready opens the secondary window on side.html; the result is discarded.
      if (call.name == "ready") (void)call.app.create_window(window_on("w_side", "side.html"));
      // done is recorded and answered before exit(0), so it appears in the log even though exit
      // ends the loop.
      if (call.name == "done") {
        seen.calls.push_back("done");
        call.responder.resolve(nullptr);
        call.app.exit(0);
        return true;
      }
      // Every other call goes to the recording handler, which the lambda holds by copy.
      return record(call);
    });
    builder.close_flush(flush_within(std::chrono::seconds(10)));
    EXPECT_EQ(run_app(std::move(builder), std::move(context)), 0) << test.what;
    EXPECT_EQ(seen.calls, test.calls) << test.what;
    // In every case the save happened while main still existed, destroy included.
    EXPECT_TRUE(seen.window_open_at_save) << test.what;
  }
}
