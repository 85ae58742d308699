/*
 * Checks the app_version and startup_warnings commands through the application's command table.
 * Each call goes through invoke_handler with a responder that stores the answer, so tests read it
 * back right away.
 */
#include "commands/app_info.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "framework/builder.hpp"
#include "shell_state/startup_warnings.hpp"

using nlohmann::json;
using qv::framework::Answer;

namespace {

// Runs one command of the application's table and returns its answer.
Answer invoke(const char* name, json args = json::object()) {
  // Built once, on first use, and shared by every invoke, with an identity and an asset source
  // that returns an empty response.
  static qv::framework::App app = [] {
    qv::framework::ApplicationContext context;
    context.configuration.identity = {"Test", "1.0.0", "com.example.app-info"};
    context.assets = [](const std::string&) { return qv::framework::AssetResponse{}; };
    return std::move(*qv::framework::Builder().build(std::move(context)));
  }();
  // Stays this failure unless the responder is called, so a command that never answers fails the
  // comparison.
  Answer answer{false, "no answer"};
  qv::framework::Call call{name, std::move(args), app.handle(), "main",
                           qv::framework::Responder([&](Answer given) { answer = std::move(given); }, name)};
  EXPECT_TRUE(qv::commands::invoke_handler(call)) << name;
  return answer;
}

}  // namespace

// The answer is 4.1.0 although the context's identity says 1.0.0, so the version does not come
// from that identity.
TEST(AppVersion, AnswersTheProgramVersion) { EXPECT_EQ(qv::commands::app_version(), "4.1.0"); }

TEST(AppVersion, AnswersTheVersionWhateverTheArguments) {
  EXPECT_EQ(invoke("app_version"), (Answer{true, "4.1.0"}));
  EXPECT_EQ(invoke("app_version", {{"verbose", true}}), (Answer{true, "4.1.0"}));
}

TEST(StartupWarningsCommand, HandsEachWarningOutOnceAndUnchanged) {
  // Drains warnings recorded elsewhere in the process, which are shared state, so the first check
  // starts from an empty list.
  qv::shell::take_startup_warnings();
  EXPECT_EQ(invoke("startup_warnings"), (Answer{true, json::array()}));

  const std::string tricky = "migration de \"stock.json\" impossible : C:\\x\nsuite";
  qv::shell::record_startup_warning("premier avertissement");
  qv::shell::record_startup_warning(tricky);
  EXPECT_EQ(invoke("startup_warnings"), (Answer{true, json{"premier avertissement", tricky}}));
  EXPECT_EQ(invoke("startup_warnings"), (Answer{true, json::array()}));
}
