// A window whose web process dies (killed here as a crash would end it) loads its page
// again, and gives up on a page that keeps dying right after each reload (real windows,
// under Xvfb).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.hpp"
#include "framework/builder.hpp"

using namespace qv::framework;
using nlohmann::json;

namespace {

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

// Ends every web process below this one with SIGKILL, as a crash in its renderer would
// end it; the sandbox may sit in between, so the whole tree is searched.
int kill_web_processes(pid_t root = getpid()) {
  int killed = 0;
  for (pid_t child : children_of(root)) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), name);
    if (name.starts_with("WebKitWebProces")) {
      if (kill(child, SIGKILL) == 0) ++killed;
    } else {
      killed += kill_web_processes(child);
    }
  }
  return killed;
}

// The page tells the test each time it has loaded.
const std::string kPage = qv::test::page_running(
    "await window.__QV_NATIVE__.invoke('loaded', { href: location.href, at: performance.timeOrigin });");

struct Seen {
  std::vector<json> loads;
  std::vector<WebProcessEnd> ends;
  std::vector<int> killed;
};

ApplicationContext reloading_context(std::string identifier) {
  return qv::test::page_context(std::move(identifier), {{"/page.html", kPage}},
                                {qv::test::window_on("main", "page.html?session=12#tower")});
}

}  // namespace

TEST(WebProcess, ADeadPageIsLoadedAgainAtTheSameAddressAndTheAppIsToldOnce) {
  Seen seen;
  Builder builder;
  builder.invoke_handler([&seen](Call& call) {
    if (call.name != "loaded") return false;
    seen.loads.push_back(std::get<json>(call.payload));
    call.responder.resolve(nullptr);
    if (seen.loads.size() == 1) {
      seen.killed.push_back(kill_web_processes());
    } else {
      call.app.exit(0);
    }
    return true;
  });
  builder.on_web_process_end([&seen](AppHandle, const WebProcessEnd& end) { seen.ends.push_back(end); });
  ASSERT_EQ(qv::test::run_app(std::move(builder), reloading_context("com.example.web-process-once")), 0);
  ASSERT_EQ(seen.killed, std::vector<int>{1}) << "one web process for the one window";
  ASSERT_EQ(seen.loads.size(), 2u);
  EXPECT_EQ(seen.loads[1]["href"], "qiro://localhost/page.html?session=12#tower");
  EXPECT_EQ(seen.loads[1]["href"], seen.loads[0]["href"]);
  EXPECT_NE(seen.loads[1]["at"], seen.loads[0]["at"]) << "a new document";
  ASSERT_EQ(seen.ends.size(), 1u);
  EXPECT_EQ(seen.ends[0].window, "main");
  EXPECT_EQ(seen.ends[0].attempt, 1);
  EXPECT_TRUE(seen.ends[0].reloaded);
  EXPECT_FALSE(seen.ends[0].memory);
}

TEST(WebProcess, APageThatDiesRightAfterEachReloadIsGivenUp) {
  Seen seen;
  Builder builder;
  builder.invoke_handler([&seen](Call& call) {
    if (call.name != "loaded") return false;
    seen.loads.push_back(std::get<json>(call.payload));
    call.responder.resolve(nullptr);
    seen.killed.push_back(kill_web_processes());
    return true;
  });
  builder.on_web_process_end([&seen](AppHandle app, const WebProcessEnd& end) {
    seen.ends.push_back(end);
    if (!end.reloaded) {
      // Nothing loads any more: the test ends a moment later, so a late reload would show.
      (void)app.spawn([app] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        app.exit(0);
      });
    }
  });
  ASSERT_EQ(qv::test::run_app(std::move(builder), reloading_context("com.example.web-process-loop")), 0);
  EXPECT_EQ(seen.loads.size(), 1u + kMaxQuickReloads) << "the first load and each reload";
  ASSERT_EQ(seen.ends.size(), 1u + kMaxQuickReloads);
  for (std::size_t i = 0; i < seen.ends.size(); ++i) {
    EXPECT_EQ(seen.ends[i].attempt, static_cast<int>(i) + 1);
    EXPECT_EQ(seen.ends[i].reloaded, i + 1 < seen.ends.size()) << "attempt " << i + 1;
  }
}
