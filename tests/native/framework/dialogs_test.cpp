// The dialog entry points of the application handle, with a scripted service: every
// request is answered exactly once, whatever happens to the dialog or the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app_harness.hpp"
#include "framework/scripted_dialogs.hpp"

using namespace qv::framework;
using qv::test::run_app;

namespace {

// No pages and no windows: the loop runs only the setup hook and the dialog traffic.
ApplicationContext windowless_context() { return qv::test::page_context("com.example.dialogs", {}, {}); }

// One JSON filter; the tests vary only the kind.
FileDialogRequest json_request(FileDialogKind kind) {
  FileDialogRequest request;
  request.kind = kind;
  request.file_types = {{"Fichiers JSON", {"json"}}};
  return request;
}

// Runs `scenario` on a thread of its own once the loop is ready, then ends the loop.
template <typename Scenario>
void run_scenario(Builder builder, Scenario scenario) {
  // Setup captures the thread object by reference, and it is joined only after run_app returns, so
  // the scenario and its captures outlive the worker.
  std::thread worker;
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    // The handle is copied into the thread, while the scenario is referenced and kept alive by the
    // join below.
    worker = std::thread([app, &scenario] {
      scenario(app);
      // Exiting from the worker is what lets run_app return; a scenario that blocks forever would
      // hang the test.
      app.exit(0);
    });
    return {};
  });
  EXPECT_EQ(run_app(std::move(builder), windowless_context()), 0);
  // joinable covers the case where setup never ran and no thread was started.
  if (worker.joinable()) worker.join();
}

// A service whose show calls throw; the tests expect an empty file answer and a false message
// answer rather than an escaping exception.
class ThrowingService : public DialogService {
 public:
  void show_file_dialog(const FileDialogRequest&, std::function<void(FileDialogOutcome)>) override {
    throw std::runtime_error("no display");
  }
  void show_message_dialog(const MessageDialogRequest&, std::function<void(bool)>) override {
    throw std::runtime_error("no display");
  }
};

MessageDialogRequest message(std::string text, MessageButtons buttons = MessageButtons::ok) {
  MessageDialogRequest request;
  request.message = std::move(text);
  request.buttons = buttons;
  return request;
}

}  // namespace

// The queued answers are consumed in order: the file list first, then true for the message.
TEST(Dialogs, AWorkerGetsTheOutcomeAndTheServiceSeesTheRequestAsAsked) {
  ScriptedDialogs script;
  script.queue_file({"/tmp/a.json", "/tmp/b.json"});
  script.queue_message(true);
  Builder builder;
  builder.dialog_service(script.service());
  FileDialogOutcome files;
  bool confirmed = false;
  run_scenario(std::move(builder), [&](AppHandle app) {
    auto request = json_request(FileDialogKind::pick_several);
    files = app.ask_file(request);
    confirmed = app.ask_message(message("Question ?", MessageButtons::yes_no));
  });
  // The outcome is the queued paths in order, and the service saw the kind and extensions
  // unchanged.
  EXPECT_EQ(files, (FileDialogOutcome{"/tmp/a.json", "/tmp/b.json"}));
  EXPECT_TRUE(confirmed);
  ASSERT_EQ(script.file_requests().size(), 1u);
  EXPECT_EQ(script.file_requests()[0].kind, FileDialogKind::pick_several);
  EXPECT_EQ(script.file_requests()[0].file_types[0].extensions, std::vector<std::string>{"json"});
  ASSERT_EQ(script.message_requests().size(), 1u);
  EXPECT_EQ(script.message_requests()[0].message, "Question ?");
}

TEST(Dialogs, TwoOpenDialogsAnswerInEitherOrder) {
  ScriptedDialogs script;
  Builder builder;
  builder.dialog_service(script.service());
  FileDialogOutcome first, second;
  run_scenario(std::move(builder), [&](AppHandle app) {
    auto one = std::async(std::launch::async, [&] { return app.ask_file(json_request(FileDialogKind::pick_one)); });
    // Waiting for the first dialog to open before asking the second fixes their indices: 0 is
    // pick_one and 1 is save.
    ASSERT_TRUE(script.wait_until_open(1));
    auto two = std::async(std::launch::async, [&] { return app.ask_file(json_request(FileDialogKind::save)); });
    ASSERT_TRUE(script.wait_until_open(2));
    // The later dialog closes first; the earlier one is still open and answers later.
    ASSERT_TRUE(script.answer_file(1, {"/tmp/second.json"}));
    second = two.get();
    // After the second answer, only the first dialog remains open.
    EXPECT_EQ(script.open_count(), 1u);
    ASSERT_TRUE(script.answer_file(0, {"/tmp/first.json"}));
    first = one.get();
  });
  EXPECT_EQ(first, FileDialogOutcome{"/tmp/first.json"});
  EXPECT_EQ(second, FileDialogOutcome{"/tmp/second.json"});
}

TEST(Dialogs, ADialogThatCannotBeShownAnswersEmptyAtOnce) {
  ScriptedDialogs script;
  // fail_to_show makes the scripted service fail to show; the file answer must be empty and the
  // message answer false.
  script.fail_to_show(true);
  Builder builder;
  builder.dialog_service(script.service());
  run_scenario(std::move(builder), [&](AppHandle app) {
    EXPECT_TRUE(app.ask_file(json_request(FileDialogKind::pick_one)).empty());
    EXPECT_FALSE(app.ask_message(message("?", MessageButtons::ok_cancel)));
  });

  Builder throwing;
  throwing.dialog_service(std::make_unique<ThrowingService>());
  run_scenario(std::move(throwing), [&](AppHandle app) {
    EXPECT_TRUE(app.ask_file(json_request(FileDialogKind::save)).empty());
    EXPECT_FALSE(app.ask_message(message("?")));
  });
}

// On the main thread, the blocking ask calls return empty or false without reaching the service,
// while the callback form still goes to the service and answers through its callback.
TEST(Dialogs, OnTheMainThreadAskingAnswersAtOnceWhileShowingStillWorks) {
  ScriptedDialogs script;
  script.queue_file({"/tmp/shown.json"});
  Builder builder;
  builder.dialog_service(script.service());
  // The starting values differ from the expected ones, so a variable left untouched fails the
  // checks.
  FileDialogOutcome asked{"not answered"}, shown;
  bool confirmed = true;
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    asked = app.ask_file(json_request(FileDialogKind::pick_one));
    confirmed = app.ask_message(message("?"));
    // The callback ends the loop once the queued path arrives; app is captured by value.
    app.show_file_dialog(json_request(FileDialogKind::pick_one), [&, app](FileDialogOutcome outcome) {
      shown = std::move(outcome);
      app.exit(0);
    });
    return {};
  });
  EXPECT_EQ(run_app(std::move(builder), windowless_context()), 0);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(shown, FileDialogOutcome{"/tmp/shown.json"});
  EXPECT_EQ(script.file_requests().size(), 1u) << "asking on the main thread must not show a dialog";
}

TEST(Dialogs, DialogsStillOpenOrAskedForWhenTheLoopEndsAnswerEmpty) {
  ScriptedDialogs script;
  Builder builder;
  builder.dialog_service(script.service());
  std::promise<FileDialogOutcome> waited;
  // Atomic because the message callback is not guaranteed to run on the thread that reads the
  // count.
  std::atomic<int> answers = 0;
  std::thread worker;
  FileDialogOutcome after_end{"not answered"};
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    worker = std::thread([&, app] {
      // Nothing answers this save dialog, so only the end of the loop can answer it, and it must
      // answer empty.
      auto pending = std::async(std::launch::async, [&] { return app.ask_file(json_request(FileDialogKind::save)); });
      script.wait_until_open(1);
      // Asked just before exit; its callback must still run exactly once.
      app.show_message_dialog(message("?"), [&](bool) { ++answers; });
      app.exit(0);
      waited.set_value(pending.get());
      // Asking after the loop has ended must answer empty at once rather than wait.
      after_end = app.ask_file(json_request(FileDialogKind::pick_one));
    });
    return {};
  });
  EXPECT_EQ(run_app(std::move(builder), windowless_context()), 0);
  worker.join();
  // The promise carries the pending outcome out of the worker thread.
  EXPECT_TRUE(waited.get_future().get().empty());
  EXPECT_TRUE(after_end.empty());
  EXPECT_EQ(answers.load(), 1) << "a message asked for just before the end is answered once";
}
