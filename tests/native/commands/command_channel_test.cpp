// The command table frame over the real channel, from a page in a real web view (run
// under Xvfb): argument errors reach the page as they stand, and a worker row answers
// while the main loop keeps answering inline rows.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app_harness.hpp"
#include "commands/command_handler.hpp"

using namespace qv::commands;
using nlohmann::json;

namespace {

// `released` is set under the lock and only then notified. The predicate wait therefore sees a
// release that happened before it began waiting.
std::mutex release_mutex;  // guards released
std::condition_variable release_signal;
bool released = false;

qv::Result<json> pong(const CommandInput&) { return json("pong"); }

qv::Result<json> release(const CommandInput&) {
  {
    std::lock_guard lock(release_mutex);
    released = true;
  }
  release_signal.notify_all();
  return json(nullptr);
}

// Holds its worker until the page has had its inline calls answered and says so.
qv::Result<json> wait_for_release(const CommandInput& input) {
  std::unique_lock lock(release_mutex);
  // After 10 s without a release, the call ends with an error instead of holding the worker and
  // the test forever.
  if (!release_signal.wait_for(lock, std::chrono::seconds(10), [] { return released; })) {
    return qv::failure("jamais libéré");
  }
  return json(input.argument("content"));
}

// Answers with the first argument as read from the row's keys. An accepted empty string therefore
// comes back as `""`.
qv::Result<json> echo_first(const CommandInput& input) { return json(input.arguments.front()); }

// `slow_read` is a worker row, and this is what lets `ping` and `release`, both inline rows, be
// answered while its body is still waiting.
constexpr CommandRow kTable[] = {
    {.name = "ping", .runs = Runs::inline_on_main, .body = pong},
    {.name = "release", .runs = Runs::inline_on_main, .body = release},
    {.name = "slow_read", .runs = Runs::worker_pool, .argument_keys = {"content"}, .argument_count = 1,
     .body = wait_for_release},
    {.name = "save_stock", .runs = Runs::inline_on_main, .argument_keys = {"content"}, .argument_count = 1,
     .body = echo_first},
    {.name = "reveal_path", .runs = Runs::inline_on_main, .argument_keys = {"path"}, .argument_count = 1,
     .body = echo_first},
    {.name = "fetch_url", .runs = Runs::worker_pool, .argument_keys = {"url"}, .argument_count = 1,
     .body = echo_first},
    {.name = "save_json_file", .runs = Runs::worker_pool, .argument_keys = {"content", "defaultName"},
     .argument_count = 2, .body = echo_first},
};

}  // namespace

TEST(CommandChannel, AnswersFromTheTableOverTheRealChannel) {
  // The page starts `slow_read` without awaiting it, then awaits three pings and the release. The
  // order checked below places all three pings before `slow_read`'s result, which only a main loop
  // that kept answering can produce.
  const std::string page = qv::test::page_running(R"js(
  const native = window.__QV_NATIVE__;
  const order = [];
  const slow = native.invoke('slow_read', { content: 'lu' }).then((value) => order.push(`slow_read:${value}`));
  for (let i = 0; i < 3; ++i) order.push(`ping:${await native.invoke('ping')}`);
  await native.invoke('release');
  await slow;
  results.order = order;
  const cases = {
    missing: ['save_stock', {}],
    null_value: ['reveal_path', { path: null }],
    number: ['reveal_path', { path: 12 }],
    bytes: ['fetch_url', new Uint8Array([104, 116])],
    first_of_two: ['save_json_file', {}],
    snake_case_key: ['save_json_file', { content: '{}', default_name: 'a.json' }],
    empty_content: ['save_stock', { content: '' }],
    case_differs: ['Save_stock', { content: '' }],
    trailing_blank: ['save_stock ', { content: '' }],
  };
  for (const [name, [command, args]] of Object.entries(cases)) results[name] = await settle(native.invoke(command, args));
  await native.invoke('report', results);
  )js");
  qv::framework::ApplicationContext context = qv::test::page_context(
      "com.example.command-channel", {{"/commands.html", page}}, {qv::test::window_on("main", "commands.html")});
  json report;
  qv::framework::Builder builder;
  // Every call is given to `dispatch` with `kTable`. The page's results come back into `report`,
  // which is printed if the app fails.
  builder.invoke_handler(qv::test::reporting_to(report, [](qv::framework::Call& call) { return dispatch(kTable, call); }));
  ASSERT_EQ(qv::test::run_app(std::move(builder), std::move(context)), 0) << report;

  EXPECT_EQ(report["order"], (json{"ping:pong", "ping:pong", "ping:pong", "slow_read:lu"}));
  auto error = [](const char* text) { return json{{"error", text}}; };
  EXPECT_EQ(report["missing"],
            error("invalid args `content` for command `save_stock`: command save_stock missing required key content"));
  EXPECT_EQ(report["null_value"],
            error("invalid args `path` for command `reveal_path`: invalid type: null, expected a string"));
  EXPECT_EQ(report["number"],
            error("invalid args `path` for command `reveal_path`: invalid type: integer `12`, expected a string"));
  EXPECT_EQ(report["bytes"], error("invalid args `url` for command `fetch_url`: command fetch_url expected a value "
                                   "for key url but the IPC call used a bytes payload"));
  // With both keys missing, only the first key in the table's order is named.
  EXPECT_EQ(report["first_of_two"], error("invalid args `content` for command `save_json_file`: command "
                                          "save_json_file missing required key content"));
  // Keys are matched as the table spells them, so `default_name` does not count as `defaultName`.
  EXPECT_EQ(report["snake_case_key"], error("invalid args `defaultName` for command `save_json_file`: command "
                                            "save_json_file missing required key defaultName"));
  // An empty string is a valid argument, not a missing one.
  EXPECT_EQ(report["empty_content"], (json{{"value", ""}}));
  // Names match exactly: a different case or a trailing blank is not found. The error keeps the
  // name as sent, so the blank shows as a double space.
  EXPECT_EQ(report["case_differs"], error("Command Save_stock not found"));
  EXPECT_EQ(report["trailing_blank"], error("Command save_stock  not found"));
}
