/*
 * Tests argument reading and dispatch against a small table of its own, then checks the real
 * `command_table`. Each call gets a responder that fulfils a promise and records the thread that
 * answered. A test can thus await the answer and tell an inline answer from a worker's.
 * `read_string_argument` is checked for the exact error text of each JSON type, including how
 * floats are written. `dispatch` is checked for names it leaves alone, for reading every argument
 * before a body runs, for where answers come from, and for a worker pool that cannot get a thread.
 */
#include "commands/command_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <system_error>
#include <thread>

#include "framework/builder.hpp"

using namespace qv::commands;
using qv::framework::Answer;
using qv::framework::Call;
using qv::framework::Payload;
using nlohmann::json;

namespace {

// One App is built on first use and shared by every call. Its asset callback returns empty
// responses because no page is loaded. A call's `app` handle decides which worker threads a worker
// row uses, as the thread-exhaustion test shows by swapping it.
qv::framework::AppHandle test_app() {
  static qv::framework::App app = [] {
    qv::framework::ApplicationContext context;
    context.configuration.identity = {"Test", "1.0.0", "com.example.commands"};
    context.assets = [](const std::string&) { return qv::framework::AssetResponse{}; };
    return std::move(*qv::framework::Builder().build(std::move(context)));
  }();
  return app.handle();
}

// A call whose answer can be awaited, wherever it is given.
struct PendingCall {
  Call call;
  std::future<Answer> answer;
  // Shared with the responder, which may run on a worker thread. The write happens before the
  // promise is fulfilled, so the test reads the id only after the future is ready.
  std::shared_ptr<std::thread::id> answered_on = std::make_shared<std::thread::id>();
};

PendingCall make_call(std::string name, Payload payload = json::object()) {
  // The promise and the thread id are held by `shared_ptr` because the responder moves into the
  // Call, and possibly again into a worker task. The lambda's copies keep both alive until it
  // answers.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answered_on = std::make_shared<std::thread::id>();
  qv::framework::Responder responder(
      [promise, answered_on](Answer answer) {
        *answered_on = std::this_thread::get_id();
        promise->set_value(std::move(answer));
      },
      "test");
  Call call{std::move(name), std::move(payload), test_app(), "main", std::move(responder)};
  return PendingCall{std::move(call), promise->get_future(), answered_on};
}

Answer await(PendingCall& pending) {
  // Without an answer after 10 s, the call yields a failed Answer with `"no answer"`, so the test
  // fails instead of hanging.
  if (pending.answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, "no answer"};
  return pending.answer.get();
}

// Atomic because worker-row bodies run on another thread. Tests reset it before each call.
std::atomic<int> bodies_run{0};

qv::Result<json> echo_arguments(const CommandInput& input) {
  ++bodies_run;
  json seen = json::array();
  // Answers with the arguments in the order they were read, so a test sees both the values and
  // their order.
  for (const auto& text : input.arguments) seen.push_back(text);
  return seen;
}

qv::Result<json> refuse(const CommandInput&) { return qv::failure("Chemin refusé (hors du dossier des sessions)"); }

// One inline row and one worker row take arguments. `reveal_path`'s body always fails, which shows
// that a body's error becomes the call's answer.
constexpr CommandRow kTestTable[] = {
    {.name = "save_stock", .runs = Runs::inline_on_main, .argument_keys = {"content"}, .argument_count = 1,
     .body = echo_arguments},
    {.name = "save_json_file", .runs = Runs::worker_pool, .argument_keys = {"content", "defaultName"},
     .argument_count = 2, .body = echo_arguments},
    {.name = "reveal_path", .runs = Runs::inline_on_main, .argument_keys = {"path"}, .argument_count = 1,
     .body = refuse},
};

}  // namespace

TEST(ArgumentReading, GivesTheFrameworksExactTexts) {
  struct Case {
    Payload payload;
    const char* command;
    const char* key;
    std::string expected;  // the text read, or the error
  } cases[] = {
      {json{{"content", "{\"a\":1}"}}, "save_stock", "content", "{\"a\":1}"},
      {json{{"content", ""}}, "save_stock", "content", ""},
      {json{{"content", "é\n\""}, {"other", 1}}, "save_stock", "content", "é\n\""},
      {qv::framework::Bytes{1, 2, 3}, "fetch_url", "url",
       "invalid args `url` for command `fetch_url`: command fetch_url expected a value for key url but the IPC call "
       "used a bytes payload"},
      {json::object(), "save_stock", "content",
       "invalid args `content` for command `save_stock`: command save_stock missing required key content"},
      {json{{"default_name", "x.json"}}, "save_json_file", "defaultName",
       "invalid args `defaultName` for command `save_json_file`: command save_json_file missing required key "
       "defaultName"},
      {json("not an object"), "save_stock", "content",
       "invalid args `content` for command `save_stock`: command save_stock missing required key content"},
      {json::parse(R"({"path": null})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: null, expected a string"},
      {json::parse(R"({"path": true})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: boolean `true`, expected a string"},
      {json::parse(R"({"path": false})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: boolean `false`, expected a string"},
      {json::parse(R"({"path": 42})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: integer `42`, expected a string"},
      {json::parse(R"({"path": -7})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: integer `-7`, expected a string"},
      {json::parse(R"({"path": 1.5})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: floating point `1.5`, expected a string"},
      {json::parse(R"({"path": 2.0})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: floating point `2.0`, expected a string"},
      {json::parse(R"({"path": 1e21})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: floating point `1000000000000000000000.0`, "
       "expected a string"},
      {json::parse(R"({"path": 0.1})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: floating point `0.1`, expected a string"},
      {json::parse(R"({"path": ["a"]})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: sequence, expected a string"},
      {json::parse(R"({"path": {"a": 1}})"), "reveal_path", "path",
       "invalid args `path` for command `reveal_path`: invalid type: map, expected a string"},
  };
  // A successful read gives the string, and a failure gives the full error text, so each case
  // compares one string. A non-object payload counts as a missing key, and extra keys are ignored.
  for (const auto& c : cases) {
    auto read = read_string_argument(c.payload, c.command, c.key);
    EXPECT_EQ(read ? *read : read.error(), c.expected);
  }
}

// A float is written in the shortest digits that read back as the same double (not all
// 21 digits of 1.2345678901234568e20's value), laid out without an exponent.
TEST(ArgumentReading, WritesAFloatInItsShortestRoundTripDigits) {
  // Floats of integer value get `.0`, as 1.2345678901234568e20 becomes `123456789012345680000.0`.
  // `-0.0` keeps its sign. 5e-324, the smallest positive double, needs 323 zeros after the point
  // before its 5.
  const std::pair<std::string, std::string> cases[] = {
      {"1.2345678901234568e20", "123456789012345680000.0"},
      {"-1e-7", "-0.0000001"},
      {"-0.0", "-0.0"},
      {"123.456", "123.456"},
      {"5e-324", "0." + std::string(323, '0') + "5"},
  };
  for (const auto& [number, text] : cases) {
    // The number is spliced into JSON text so it arrives as the parser's own double.
    const auto read = read_string_argument(json::parse(R"({"path": )" + number + "}"), "reveal_path", "path");
    EXPECT_EQ(read, qv::failure("invalid args `path` for command `reveal_path`: invalid type: floating point `" + text +
                                "`, expected a string"));
  }
}

TEST(Dispatch, NamesOutsideTheTableAreLeftToTheChannel) {
  // Different case, a trailing blank, a prefix, an empty name, a plugin-style name and a name from
  // the real table only must all be declined.
  for (const char* name : {"Save_stock", "save_stock ", "save_stoc", "", "plugin:dialog|open", "app_version"}) {
    PendingCall pending = make_call(name);
    EXPECT_FALSE(dispatch(kTestTable, pending.call)) << name;
    // The responder must stay set so the channel can still answer the call itself.
    EXPECT_TRUE(static_cast<bool>(pending.call.responder)) << name << ": the call must stay unanswered";
  }
}

TEST(Dispatch, ReadsArgumentsInOrderAndRunsNothingWhenOneFails) {
  struct Case {
    const char* name;
    json args;
    Answer answer;
    int bodies;
  } cases[] = {
      {"save_stock", {{"content", "x"}, {"ignored", 5}}, {true, {"x"}}, 1},
      {"save_stock", json::object(),
       {false, "invalid args `content` for command `save_stock`: command save_stock missing required key content"}, 0},
      {"save_json_file", {{"content", "{}"}, {"defaultName", "export.json"}}, {true, {"{}", "export.json"}}, 1},
      {"save_json_file", json::object(),
       {false,
        "invalid args `content` for command `save_json_file`: command save_json_file missing required key content"},
       0},
      {"save_json_file", {{"content", "{}"}, {"defaultName", 3}},
       {false,
        "invalid args `defaultName` for command `save_json_file`: invalid type: integer `3`, expected a string"},
       0},
      {"reveal_path", {{"path", "/tmp"}}, {false, "Chemin refusé (hors du dossier des sessions)"}, 0},
  };
  for (const auto& c : cases) {
    bodies_run = 0;
    PendingCall pending = make_call(c.name, c.args);
    // `true` means the table took the call, whether it answered with a value or with an error.
    EXPECT_TRUE(dispatch(kTestTable, pending.call)) << c.name;
    EXPECT_EQ(await(pending), c.answer) << c.name << " " << c.args;
    EXPECT_EQ(bodies_run, c.bodies) << c.name << " " << c.args;
  }
}

TEST(Dispatch, InlineRowsAnswerAtOnceAndWorkerRowsFromAWorker) {
  PendingCall inline_call = make_call("save_stock", json{{"content", "x"}});
  ASSERT_TRUE(dispatch(kTestTable, inline_call.call));
  // A ready future with zero wait means the answer was given inside `dispatch`, on this thread.
  EXPECT_EQ(inline_call.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(*inline_call.answered_on, std::this_thread::get_id());

  // Even an argument error of a worker row is answered from the worker.
  PendingCall worker_call = make_call("save_json_file", json::object());
  ASSERT_TRUE(dispatch(kTestTable, worker_call.call));
  EXPECT_FALSE(static_cast<bool>(worker_call.call.responder)) << "the call moves whole into the task";
  EXPECT_FALSE(await(worker_call).ok);
  // `answered_on` is written by the responder, so a different id shows the answer was given on a
  // worker thread.
  EXPECT_NE(*worker_call.answered_on, std::this_thread::get_id());
}

// A worker row whose task gets no thread (the system has none left) is answered at once
// with the reason, never left waiting, and its body never runs.
TEST(Dispatch, AWorkerRowWithoutAThreadIsAnsweredWithTheReason) {
  // A separate App whose `worker_threads` hook throws `EAGAIN` as a `system_error`, which is how
  // `std::thread` reports that no thread could be created.
  static qv::framework::App refusing = [] {
    qv::framework::ApplicationContext context;
    context.configuration.identity = {"Test", "1.0.0", "com.example.exhausted"};
    context.assets = [](const std::string&) { return qv::framework::AssetResponse{}; };
    qv::framework::Builder builder;
    builder.worker_threads([](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    return std::move(*builder.build(std::move(context)));
  }();
  PendingCall pending = make_call("save_json_file", json{{"content", "{}"}, {"defaultName", "a.json"}});
  // Only the app changes, so the same row now meets the refusing pool.
  pending.call.app = refusing.handle();
  bodies_run = 0;
  ASSERT_TRUE(dispatch(kTestTable, pending.call));
  ASSERT_EQ(pending.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(pending.answer.get(),
            (Answer{false, "La commande save_json_file n'a pas pu démarrer : Resource temporarily unavailable (os error 11)"}));
  EXPECT_EQ(bodies_run, 0);
}

// Each name in the real table must be unique, each row needs a body, and `argument_count` must not
// exceed `kMaxArguments`. Two names are required to be present.
TEST(CommandTable, NamesAreUniqueAndBodiesPresent) {
  std::set<std::string_view> names;
  for (const CommandRow& row : command_table()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
    EXPECT_NE(row.body, nullptr) << row.name;
    EXPECT_LE(row.argument_count, kMaxArguments) << row.name;
  }
  EXPECT_TRUE(names.contains("app_version"));
  EXPECT_TRUE(names.contains("startup_warnings"));
}
