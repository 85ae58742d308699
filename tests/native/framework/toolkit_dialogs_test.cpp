// The toolkit's real file chooser and message box, driven with synthetic key presses
// under the test's X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.hpp"

using namespace qv::framework;
using qv::test::run_app;
namespace fs = std::filesystem;

namespace {

class ToolkitDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("GSETTINGS_BACKEND", "memory", 1);  // the chooser keeps its settings in memory, not dconf
    folder_ = fs::temp_directory_path() / ("qv-dialogs-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::string output_of(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
      pclose(pipe);
    }
    return text;
  }

  // The X window of the shown window titled exactly `title`, once it is there.
  static std::string window_titled(const std::string& title) {
    std::string pattern;
    for (char c : title) {
      bool special = std::string_view("?*+.()[]").find(c) != std::string_view::npos;
      pattern += special ? std::string{'[', c, ']'} : std::string{c};
    }
    std::string id = output_of("timeout 20 xdotool search --sync --onlyvisible --name '^" + pattern + "$' 2>/dev/null");
    return id.substr(0, id.find('\n'));
  }

  static bool shown(const std::string& window) {
    return output_of("xwininfo -id " + window + " 2>/dev/null").find("IsViewable") != std::string::npos;
  }

  // Focuses the window titled `title` and sends it the keys (xdotool's words).
  static bool keys_to(const std::string& title, const std::string& keys) {
    std::string window = window_titled(title);
    if (window.empty()) return false;
    return std::system(("xdotool windowfocus --sync " + window + " " + keys + " >/dev/null 2>&1").c_str()) == 0;
  }

  // Presses the key in the window titled `title` until the window closes. The chooser
  // ignores an Enter that comes while it still looks the typed name up.
  static bool press_until_closed(const std::string& title, const std::string& key, int attempts = 20) {
    std::string window = window_titled(title);
    if (window.empty()) return false;
    (void)std::system(("xdotool windowfocus --sync " + window + " >/dev/null 2>&1").c_str());
    for (int attempt = 0; attempt < attempts; ++attempt) {
      if (shown(window)) (void)std::system(("xdotool key " + key + " >/dev/null 2>&1").c_str());
      for (int poll = 0; poll < 10; ++poll) {
        if (!shown(window)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return false;
  }

  static void screenshot(const std::string& name) {
    const char* output = std::getenv("QV_TEST_OUTPUT");
    std::string folder = output ? output : QV_BINARY_DIR "/test-output";
    fs::create_directories(folder);
    std::string command = "import -window root '" + folder + "/" + name + ".png' >/dev/null 2>&1";
    (void)std::system(command.c_str());
  }

  // Shows the dialog from the loop, runs `drive` beside it, and gives the outcome.
  FileDialogOutcome run_file_dialog(FileDialogRequest request, const std::function<void()>& drive) {
    FileDialogOutcome outcome{"not answered"};
    std::thread driver;
    Builder builder;
    builder.setup([&](AppHandle app) -> qv::Result<void> {
      app.show_file_dialog(request, [&outcome, app](FileDialogOutcome answer) {
        outcome = std::move(answer);
        app.exit(0);
      });
      driver = std::thread(drive);
      return {};
    });
    EXPECT_EQ(run_app(std::move(builder), qv::test::page_context("com.example.toolkit-dialogs", {}, {}),
                      std::chrono::seconds(60)),
              0);
    driver.join();
    return outcome;
  }

  fs::path folder_;
};

FileDialogRequest json_request(FileDialogKind kind, std::string title) {
  FileDialogRequest request;
  request.kind = kind;
  request.file_types = {{"Fichiers JSON", {"json"}}};
  request.title = std::move(title);
  return request;
}

}  // namespace

TEST_F(ToolkitDialogs, ANameWithoutExtensionGetsJsonAndTheQuestionIsAskedForThatName) {
  auto request = json_request(FileDialogKind::save, "Enregistrer test");
  request.suggested_name = "";
  // The file appears once its name is typed, so that the name box offers no completion
  // (each round in a folder of its own: the chooser lists the folder used last).
  auto type_rapport_then_create_it = [&](const std::string& folder) {
    fs::create_directories(folder_ / folder);
    EXPECT_TRUE(keys_to("Enregistrer test", "type --delay 5 '" + (folder_ / folder / "rapport").string() + "'"));
    write(folder + "/rapport.json", "{}");
    EXPECT_TRUE(press_until_closed("Enregistrer test", "Return"));
  };
  auto outcome = run_file_dialog(request, [&] {
    type_rapport_then_create_it("declined");
    // Declining the question shows the chooser again, where cancelling answers nothing.
    EXPECT_TRUE(press_until_closed("Remplacer le fichier ?", "Escape"));
    EXPECT_TRUE(press_until_closed("Enregistrer test", "Escape"));
  });
  EXPECT_TRUE(outcome.empty());

  outcome = run_file_dialog(request, [&] {
    type_rapport_then_create_it("replaced");
    screenshot("toolkit-dialogs-replace-question");
    EXPECT_TRUE(press_until_closed("Remplacer le fichier ?", "alt+r"));
  });
  EXPECT_EQ(outcome, FileDialogOutcome{folder_ / "replaced" / "rapport.json"});
}

TEST_F(ToolkitDialogs, TheOpenDialogOffersUpperCaseJsonAndHidesOtherTypes) {
  write("0.txt", "x");
  write("A.JSON", "{}");
  // Completing the folder's path offers the one file the filter lets through; without
  // the filter, or with a case-sensitive one, there would be nothing single to offer.
  auto outcome = run_file_dialog(json_request(FileDialogKind::pick_one, "Ouvrir test"), [&] {
    // The completion comes once the folder is read; until then Enter only opens the folder.
    for (int attempt = 0; attempt < 5; ++attempt) {
      EXPECT_TRUE(keys_to("Ouvrir test", "key ctrl+l ctrl+a type --delay 5 '" + folder_.string() + "/'"));
      if (attempt == 0) screenshot("toolkit-dialogs-open-completion");
      if (press_until_closed("Ouvrir test", "Return", 2)) return;
    }
    ADD_FAILURE() << "the chooser never took the completed name";
  });
  EXPECT_EQ(outcome, FileDialogOutcome{folder_ / "A.JSON"});
}

TEST_F(ToolkitDialogs, TwoMessageBoxesOpenAtOnceAnswerIndependently) {
  auto box = [](std::string title) {
    MessageDialogRequest request;
    request.title = std::move(title);
    request.message = "Continuer ?";
    request.buttons = MessageButtons::ok_cancel;
    return request;
  };
  std::vector<std::string> answers;
  std::thread driver;
  Builder builder;
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    auto record = [&answers, app](std::string name) {
      return [&answers, app, name](bool confirmed) {
        answers.push_back(name + (confirmed ? " oui" : " non"));
        if (answers.size() == 2) app.exit(0);
      };
    };
    app.show_message_dialog(box("Premier test"), record("premier"));
    app.show_message_dialog(box("Second test"), record("second"));
    driver = std::thread([] {
      EXPECT_TRUE(press_until_closed("Second test", "Escape"));
      EXPECT_TRUE(press_until_closed("Premier test", "alt+o"));
    });
    return {};
  });
  EXPECT_EQ(run_app(std::move(builder), qv::test::page_context("com.example.toolkit-dialogs", {}, {})), 0);
  driver.join();
  EXPECT_EQ(answers, (std::vector<std::string>{"second non", "premier oui"}));
}
