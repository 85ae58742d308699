// The dialog commands through the command table and the application's dialog service,
// with a scripted dialog in place of the toolkit's.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app_harness.hpp"
#include "commands/command_handler.hpp"
#include "framework/scripted_dialogs.hpp"
#include "temporary_folder.hpp"

using nlohmann::json;
using namespace qv::framework;

namespace {

// Sends one call to the application's command table; the future gets its answer.
std::future<Answer> call(AppHandle app, const char* name, json args) {
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  Call call{name, std::move(args), app, "main", Responder([answer](Answer given) { answer->set_value(std::move(given)); }, name)};
  EXPECT_TRUE(qv::commands::invoke_handler(call));
  return future;
}

}  // namespace

TEST(DialogCommands, RunOnWorkersAndAnswerEachCallFromItsOwnDialog) {
  TemporaryFolder folder;
  put_file(folder / "b.json", R"({"b": [1, 2]})");
  ScriptedDialogs script;
  Builder builder;
  builder.dialog_service(script.service());
  std::thread worker;
  std::vector<Answer> answers;
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    worker = std::thread([&, app] {
      // Arguments are read before anything is shown.
      answers.push_back(call(app, "save_json_file", json::object()).get());
      // Two dialogs open at once; the later one is answered first.
      auto first = call(app, "open_json_file", json::object());
      EXPECT_TRUE(script.wait_until_open(1));
      auto second = call(app, "open_json_files", json::object());
      EXPECT_TRUE(script.wait_until_open(2));
      EXPECT_TRUE(script.answer_file(1, {folder / "b.json"}));
      answers.push_back(second.get());
      EXPECT_TRUE(script.answer_file(0, {}));
      answers.push_back(first.get());
      script.queue_file({folder / "saved.json"});
      answers.push_back(call(app, "save_json_file", {{"content", "[1]"}, {"defaultName", "course"}}).get());
      app.exit(0);
    });
    return {};
  });
  EXPECT_EQ(qv::test::run_app(std::move(builder), qv::test::page_context("com.example.dialog-commands", {}, {})), 0);
  worker.join();

  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], (Answer{false, "invalid args `content` for command `save_json_file`: command save_json_file "
                                       "missing required key content"}));
  EXPECT_EQ(answers[1], (Answer{true, json::parse(R"([{"b": [1, 2]}])")}));
  EXPECT_EQ(answers[2], (Answer{false, "Annulé"}));
  EXPECT_EQ(answers[3], (Answer{true, true}));
  EXPECT_EQ(file_text(folder / "saved.json"), "[1]");
  const auto requests = script.file_requests();
  ASSERT_EQ(requests.size(), 3u) << "the refused call showed a dialog";
  EXPECT_EQ(requests[2].suggested_name, "course");
}
