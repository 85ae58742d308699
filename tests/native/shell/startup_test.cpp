/*
 * Tests the startup path. start runs the StartupSteps in order: profile migration, executable
 * path, then context. obtain_app_context builds the context on a thread of its own and turns a
 * failure or an exception into a message. run exits with status 101, printing that message. The
 * steps are replaced by lambdas that log their names into a vector, which must outlive the steps.
 * The last test checks that default_startup_steps reads the test network settings only with
 * QV_AUTOMATION set to "1" and the test seams built in.
 */
#include "shell/startup.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/run.hpp"
#include "shell/test_seams.hpp"
#include "shell_state/snapshot_state.hpp"

using qv::framework::ApplicationContext;
using qv::shell::StartupSteps;

namespace {

// The smallest context that starts: an identity, one window and an asset handler that gives an
// empty response.
ApplicationContext usable_context() {
  ApplicationContext context;
  context.configuration.identity = {"Qiro Vantor", "4.1.0", "com.example.startup"};
  qv::framework::WindowConfig main;
  main.url = "ewc_dashboard.html";
  context.configuration.windows.push_back(main);
  context.assets = [](const std::string&) { return qv::framework::AssetResponse{}; };
  return context;
}

// What the context thread saw of itself.
struct ContextThreadFacts {
  // Defaults that fail the checks if the builder never ran: a stack size of 0, and main_thread
  // true.
  std::size_t stack_size = 0;
  std::string name;
  bool main_thread = true;
};

// Reads the calling thread's stack size and name through pthreads. The 16-byte buffer fits Linux
// thread names, whose limit includes the terminating NUL.
ContextThreadFacts read_own_thread(std::thread::id main) {
  ContextThreadFacts facts;
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &facts.stack_size);
  pthread_attr_destroy(&attributes);
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  facts.name = name;
  facts.main_thread = std::this_thread::get_id() == main;
  return facts;
}

// The lambdas capture log by reference, so the caller's vector must outlive the returned steps.
StartupSteps recording_steps(std::vector<std::string>& log) {
  StartupSteps steps;
  steps.migrate_webview_profile = [&log] { log.push_back("profile"); };
  steps.executable_path = [&log] {
    log.push_back("executable");
    // The parent folder of this path is where start puts the snapshot: "/opt/qv/snapshot.json".
    return std::optional<std::string>("/opt/qv/qiro-vantor");
  };
  steps.build_app_context = [&log] {
    log.push_back("context");
    return qv::Result<ApplicationContext>(usable_context());
  };
  return steps;
}

}  // namespace

TEST(Startup, RunsItsStepsInOrderAndManagesTheSnapshotPath) {
  std::vector<std::string> log;
  auto app = qv::shell::start(recording_steps(log));
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_EQ(log, (std::vector<std::string>{"profile", "executable", "context"}));
  // state<>() may return null; the empty string then fails the comparison instead of crashing.
  const auto* snapshot = app->handle().state<qv::shell::SnapshotState>();
  EXPECT_EQ(snapshot ? snapshot->snapshot_path() : "", "/opt/qv/snapshot.json");
}

TEST(Startup, BuildsTheContextOnAThreadOfItsOwnWithAnEightMebibyteStack) {
  ContextThreadFacts facts;
  auto main = std::this_thread::get_id();
  auto context = qv::shell::obtain_app_context([&] {
    facts = read_own_thread(main);
    return qv::Result<ApplicationContext>(usable_context());
  });
  ASSERT_TRUE(context.has_value()) << context.error();
  // 8 × 1024 × 1024 = 8388608 bytes.
  EXPECT_EQ(facts.stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(facts.name, "app-context");
  EXPECT_FALSE(facts.main_thread);
  EXPECT_EQ(context->configuration.identity.identifier, "com.example.startup");
}

TEST(Startup, AFailingContextIsTheFatalLineNotAnAbort) {
  struct Case {
    // The three cases show a returned failure, a std::exception and a thrown int, which has no
    // text and is reported as "exception inconnue".
    qv::shell::ContextBuilder build;
    std::string message;
  } cases[] = {
      {[] { return qv::Result<ApplicationContext>(qv::failure("version illisible : 4.x")); },
       "[démarrage] le contexte d'application généré a échoué pendant sa création : version illisible : 4.x"},
      {[]() -> qv::Result<ApplicationContext> { throw std::runtime_error("contrôle interne raté"); },
       "[démarrage] le contexte d'application généré a échoué pendant sa création : contrôle interne raté"},
      {[]() -> qv::Result<ApplicationContext> { throw 42; },
       "[démarrage] le contexte d'application généré a échoué pendant sa création : exception inconnue"},
  };
  for (const auto& c : cases) {
    auto context = qv::shell::obtain_app_context(c.build);
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error(), c.message);
  }
}

TEST(StartupDeathTest, AFailedBuildEndsWithItsMessageAndStatus101) {
  // With the threadsafe style, gtest starts the child by re-running the test binary, since run
  // starts a context thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> log;
  StartupSteps steps = recording_steps(log);
  steps.build_app_context = [] {
    ApplicationContext context = usable_context();
    // A second copy of the "main" window makes the configuration invalid, so the failure comes
    // from building the app, after the context itself was built.
    context.configuration.windows.push_back(context.configuration.windows.front());
    return qv::Result<ApplicationContext>(std::move(context));
  };
  // The pattern is anchored at both ends, so standard error must hold exactly this one line.
  EXPECT_EXIT(qv::shell::run(steps), testing::ExitedWithCode(101),
              "^error while running QiroVantor Paddora: deux fenêtres de la configuration portent l'étiquette « main "
              "»\n$");
}

TEST(StartupDeathTest, AFailedContextEndsWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> log;
  StartupSteps steps = recording_steps(log);
  steps.build_app_context = [] { return qv::Result<ApplicationContext>(qv::failure("épuisé")); };
  EXPECT_EXIT(qv::shell::run(steps), testing::ExitedWithCode(101),
              "^\\[démarrage\\] le contexte d'application généré a échoué pendant sa création : épuisé\n$");
}

// The test network's settings redirect the web views' traffic: a program started
// without automation, or built without the test seams, must never read them from its
// environment.
TEST(Startup, ReadsTheTestNetworkFromItsEnvironmentOnlyWithAutomation) {
  // Set before both loop passes, so any difference between them comes only from QV_AUTOMATION.
  setenv("QV_TEST_PROXY", "http://127.0.0.1:9", 1);
  setenv("QV_TEST_CERTIFICATE", "/tmp/server.pem", 1);
  setenv("QV_TEST_CERTIFICATE_HOST", "timing.example", 1);
  for (const char* automation : {"0", "1"}) {
    setenv("QV_AUTOMATION", automation, 1);
    const StartupSteps steps = qv::shell::default_startup_steps();
    // Automation counts only when the variable is "1" and the build includes the test seams.
    const bool allowed = std::string(automation) == "1" && qv::shell::test_seams_built_in();
    EXPECT_EQ(steps.allow_automation, allowed) << automation;
    EXPECT_EQ(steps.test_network.proxy_uri, allowed ? "http://127.0.0.1:9" : "") << automation;
    EXPECT_EQ(steps.test_network.certificate_file, allowed ? "/tmp/server.pem" : "") << automation;
    EXPECT_EQ(steps.test_network.certificate_host, allowed ? "timing.example" : "") << automation;
  }
  // Clears the variables so that later tests in the same process do not see them.
  for (const char* name : {"QV_TEST_PROXY", "QV_TEST_CERTIFICATE", "QV_TEST_CERTIFICATE_HOST", "QV_AUTOMATION"}) unsetenv(name);
}
