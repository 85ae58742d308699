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
  std::string body = "window.flushForTest = () => new Promise((resolve) => {";
  if (delay_ms >= 0) {
    body += "setTimeout(() => window.__QV_NATIVE__.invoke('saved', {}).then(resolve), " + std::to_string(delay_ms) + ");";
  }
  body += "});\nawait window.__QV_NATIVE__.invoke('ready', {});\n";
  body += then;
  return page_running(body);
}

struct Seen {
  std::vector<std::string> calls;
  bool window_open_at_save = false;
};

// Records the page's calls.
CommandHandler recording(Seen& seen) {
  return [&seen](Call& call) {
    if (call.name != "ready" && call.name != "saved") return false;
    seen.calls.push_back(call.name);
    if (call.name == "saved") seen.window_open_at_save = call.app.window("main").has_value();
    call.responder.resolve(nullptr);
    return true;
  };
}

// The page then asks its window to close, as the window's close button does.
constexpr std::string_view kClose = "await window.__QV_NATIVE__.invoke('plugin:window|close', {});";

ApplicationContext closing_context(std::string identifier, int delay_ms) {
  ApplicationContext context = page_context(std::move(identifier), {{"/page.html", flushing_page(delay_ms, kClose)}},
                                            {window_on("main", "page.html")});
  qv::test::grant(context, {"plugin:window|close"});
  return context;
}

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
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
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
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 7);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ready", "saved"}));
  EXPECT_TRUE(seen.window_open_at_save);
}

TEST(CloseFlush, WithoutOneTheWindowClosesAtOnce) {
  ApplicationContext context = closing_context("com.example.flush-none", 0);
  Seen seen;
  Builder builder;
  builder.invoke_handler(recording(seen));
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 0);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ready"}));
}
