// capture_window from a page in a real window under Xvfb, with another program's window
// titled "Qiro Vantor" standing above ours: the PNG is our window's, at its size.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <optional>
#include <thread>

#include "app_harness.hpp"
#include "commands/command_handler.hpp"
#include "framework/scripted_dialogs.hpp"
#include "png_check.hpp"
#include "temporary_folder.hpp"

extern char** environ;

using namespace qv::commands;
using nlohmann::json;

namespace {

constexpr const char* kImpostorTitle = "Qiro Vantor - autre programme";

// Another program's window: xmessage, over the top-left corner of the screen.
class Impostor {
 public:
  Impostor() {
    char* arguments[] = {const_cast<char*>("xmessage"), const_cast<char*>("-title"), const_cast<char*>(kImpostorTitle),
                         const_cast<char*>("-geometry"), const_cast<char*>("+0+0"), const_cast<char*>("autre programme"),
                         nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, "xmessage", &quiet, nullptr, arguments, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
  }
  ~Impostor() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

std::optional<Impostor> impostor;  // started by the page once our window shows

// Starts the other program once our window is on screen, so that its window comes above
// ours; waits until it shows, then answers the desktop's list of windows (title and
// whether it is ours), topmost first.
qv::Result<json> start_impostor(const CommandInput& input) {
  impostor.emplace();
  for (int attempt = 0; attempt < 200; ++attempt) {
    auto windows = input.app.desktop_windows();
    if (!windows) return qv::failure(windows.error());
    bool shown = false;
    json list = json::array();
    for (const auto& window : *windows) {
      list.push_back({window.title, window.own});
      shown = shown || window.title == kImpostorTitle;
    }
    if (shown) return list;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return qv::failure("the other program's window never showed");
}

constexpr CommandRow kTestRows[] = {
    {.name = "start_impostor", .runs = Runs::worker_pool, .body = start_impostor},
};

// The page paints a known picture, then asks for two captures (saved, then cancelled).
const std::string kPage = qv::test::page_running(
    R"js(
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const native = window.__QV_NATIVE__;
  results.windows = await settle(native.invoke('start_impostor'), 12000);
  results.saved = await settle(native.invoke('capture_window'), 12000);
  results.cancelled = await settle(native.invoke('capture_window'), 12000);
  await native.invoke('report', results);
  )js",
    "<style>html,body{margin:0;height:100%;background:rgb(18,52,86)}"
    "#mark{position:fixed;left:0;top:0;width:64px;height:64px;background:rgb(250,100,0)}</style>"
    "</head><body><div id=\"mark\"></div><div hidden>");

json run_capture_page(const std::string& title, qv::framework::ScriptedDialogs& dialogs) {
  auto window = qv::test::window_on("main", "capture.html");
  window.title = title;
  window.width = 640;
  window.height = 400;
  qv::framework::ApplicationContext context =
      qv::test::page_context("com.example.capture", {{"/capture.html", kPage}}, {window});
  json report;
  qv::framework::Builder builder;
  builder.dialog_service(dialogs.service());
  builder.invoke_handler(qv::test::reporting_to(report, [](qv::framework::Call& call) {
    return dispatch(kTestRows, call) || invoke_handler(call);
  }));
  EXPECT_EQ(qv::test::run_app(std::move(builder), std::move(context), std::chrono::seconds(60)), 0) << report;
  impostor.reset();
  return report;
}

TEST(CaptureWindowOnScreen, SavesOurWindowNotAnotherProgramsAboveIt) {
  TemporaryFolder folder;
  qv::framework::ScriptedDialogs dialogs;
  dialogs.queue_file({folder / "capture.png"});
  dialogs.queue_file({});
  const json report = run_capture_page("Qiro Vantor", dialogs);

  // The other program's window is the topmost one; ours comes after it.
  ASSERT_TRUE(report["windows"].contains("value")) << report;
  const json& windows = report["windows"]["value"];
  ASSERT_GE(windows.size(), 2u) << windows;
  EXPECT_EQ(windows[0], (json{kImpostorTitle, false})) << windows;
  EXPECT_NE(std::find(windows.begin(), windows.end(), json{"Qiro Vantor", true}), windows.end()) << windows;

  EXPECT_EQ(report["saved"], (json{{"value", true}})) << report;
  EXPECT_EQ(report["cancelled"], (json{{"error", "Annulé"}})) << report;
  const auto requests = dialogs.file_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].suggested_name->starts_with("qiro_vantor_capture_"));

  const auto bytes = file_text(folder / "capture.png");
  ASSERT_TRUE(bytes);
  if (const char* output = std::getenv("QV_TEST_OUTPUT")) put_file(std::filesystem::path(output) / "capture_window.png", *bytes);
  const auto png = decode_png(*bytes);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->colour_type, 6);
  EXPECT_EQ(png->width, 640u);
  EXPECT_EQ(png->height, 400u);
  EXPECT_EQ(png->pixel(10, 10), (std::vector<std::uint8_t>{250, 100, 0, 255}));
  EXPECT_EQ(png->pixel(320, 200), (std::vector<std::uint8_t>{18, 52, 86, 255}));
}

// The asking window is known by its label, not by its title.
TEST(CaptureWindowOnScreen, TakesTheAskingWindowWhateverItsTitle) {
  TemporaryFolder folder;
  qv::framework::ScriptedDialogs dialogs;
  dialogs.queue_file({folder / "capture.png"});
  dialogs.queue_file({});
  const json report = run_capture_page("Réglages", dialogs);
  EXPECT_EQ(report["saved"], (json{{"value", true}})) << report;
  const auto png = decode_png(*file_text(folder / "capture.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 640u);
}

}  // namespace
