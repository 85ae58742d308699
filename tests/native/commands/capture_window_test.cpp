/*
 * Tests capture_window against a fake platform. FakeDesktop supplies the window list, the picture,
 * the dialog's answer and a fixed clock, and records which window was captured and what the dialog
 * was asked. The capture picks the asking window by label among our own windows, encodes its
 * picture as PNG, asks for a save path, then writes through a FileWriter that a test can replace.
 * Failures come back as the texts the user sees.
 */
#include "commands/capture_window.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>

#include "commands/file_io.hpp"
#include "png_check.hpp"
#include "temporary_folder.hpp"

using namespace qv::commands;
using qv::framework::DesktopWindow;
using qv::framework::FileDialogOutcome;
using qv::framework::FileDialogRequest;
using qv::framework::WindowPicture;

namespace {

// A 3 × 2 picture: red, green, blue / white, half-transparent black, clear.
WindowPicture small_picture() {
  // Four bytes per pixel, row after row: 3 × 2 × 4 = 24 bytes.
  return {3, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 128, 0, 0, 0, 0}};
}

// A platform with the given windows; the capture records which window it was asked for.
struct FakeDesktop {
  // Returned unchanged by list_windows; the order matters where two candidates share a title.
  std::vector<DesktopWindow> windows;
  WindowPicture picture = small_picture();
  // A default outcome is a cancelled dialog, so a test that sets no answer ends in "Annulé" after
  // the capture.
  FileDialogOutcome answer;
  // Ids passed to capture, in call order; left empty, it shows that no capture was attempted.
  std::vector<std::uint64_t> captured;
  // Every request given to the dialog, kept so tests can check its kind, file types and suggested
  // name.
  std::vector<FileDialogRequest> asked;

  // The lambdas capture this, so the FakeDesktop must outlive every use of the returned platform.
  CapturePlatform platform() {
    CapturePlatform platform;
    platform.list_windows = [this] { return qv::Result<std::vector<DesktopWindow>>(windows); };
    platform.capture = [this](const DesktopWindow& window) {
      captured.push_back(window.id);
      return qv::Result<WindowPicture>(picture);
    };
    platform.ask_file = [this](FileDialogRequest request) {
      asked.push_back(std::move(request));
      return answer;
    };
    // A fixed clock keeps the suggested name predictable: 1765880000 seconds give
    // qiro_vantor_capture_1765880000.png.
    platform.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1765880000)); };
    return platform;
  }
};

// A window is taken only when it is ours and its label matches the asking one; another program's
// window labelled main is refused, and the title never decides.
TEST(CaptureWindow, TakesTheWindowOfThePageThatAsked) {
  struct Case {
    const char* what;
    std::vector<DesktopWindow> windows;
    std::optional<std::uint64_t> captured;  // none: "Fenêtre de l'application introuvable"
  } cases[] = {
      {"no window", {}, std::nullopt},
      {"only another of ours", {{2, "Qiro Vantor", true, "w_tv"}}, std::nullopt},
      {"another program's window labelled like ours", {{7, "Qiro Vantor", false, "main"}}, std::nullopt},
      {"another program's window above ours", {{7, "Qiro Vantor - Dossier", false, ""}, {1, "Qiro Vantor", true, "main"}}, 1},
      {"a secondary window titled like main, above it",
       {{3, "Qiro Vantor", true, "w_intFloat"}, {1, "Qiro Vantor", true, "main"}}, 1},
      {"ours, whatever its title", {{1, "Réglages", true, "main"}}, 1},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop;
    desktop.windows = c.windows;
    const auto result = capture_window(desktop.platform(), "main");
    // Without a match, nothing is captured and no dialog is shown; with one, the capture happens
    // before the default answer cancels.
    if (!c.captured) {
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(result.error(), "Fenêtre de l'application introuvable") << c.what;
      EXPECT_TRUE(desktop.captured.empty()) << c.what;
      EXPECT_TRUE(desktop.asked.empty()) << c.what;
    } else {
      ASSERT_FALSE(result) << c.what;  // no file chosen
      EXPECT_EQ(result.error(), "Annulé") << c.what;
      EXPECT_EQ(desktop.captured, std::vector<std::uint64_t>{*c.captured}) << c.what;
    }
  }
  // A secondary window asking takes itself, not main.
  FakeDesktop desktop;
  desktop.windows = {{1, "Qiro Vantor", true, "main"}, {3, "Qiro Vantor", true, "w_mirror"}};
  (void)capture_window(desktop.platform(), "w_mirror");
  EXPECT_EQ(desktop.captured, std::vector<std::uint64_t>{3});
}

TEST(CaptureWindow, EncodesBeforeAskingAndWritesTheChosenFile) {
  TemporaryFolder folder;
  FakeDesktop desktop;
  desktop.windows = {{1, "Qiro Vantor", true, "main"}};
  desktop.answer = {folder / "capture.png"};
  // An existing file at the chosen name must be replaced.
  put_file(folder / "capture.png", "an older file");
  ASSERT_TRUE(capture_window(desktop.platform(), "main"));

  ASSERT_EQ(desktop.asked.size(), 1u);
  const FileDialogRequest& request = desktop.asked[0];
  EXPECT_EQ(request.kind, qv::framework::FileDialogKind::save);
  ASSERT_EQ(request.file_types.size(), 1u);
  EXPECT_EQ(request.file_types[0].name, "Image PNG");
  EXPECT_EQ(request.file_types[0].extensions, std::vector<std::string>{"png"});
  EXPECT_EQ(request.suggested_name, "qiro_vantor_capture_1765880000.png");
  // Nothing sets a dialog title or a parent window label.
  EXPECT_TRUE(request.title.empty());
  EXPECT_TRUE(request.parent_label.empty());

  const auto png = decode_png(*file_text(folder / "capture.png"));
  ASSERT_TRUE(png);
  // Only the three required chunks are written.
  EXPECT_EQ(png->chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Colour type 6 is truecolour with alpha in the PNG standard, so the half-transparent and clear
  // pixels keep their alpha bytes.
  EXPECT_EQ(png->colour_type, 6);
  EXPECT_EQ(png->width, 3u);
  EXPECT_EQ(png->height, 2u);
  EXPECT_EQ(png->rgba, small_picture().rgba);
  // No backup is kept beside a capture, and the folder holds only the one file, so no temporary
  // file is left either.
  EXPECT_FALSE(std::filesystem::exists(folder / "capture.png.bak"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(CaptureWindow, AnswersTheTextsOfFailures) {
  TemporaryFolder folder;
  struct Case {
    const char* what;
    WindowPicture picture;
    FileDialogOutcome answer;
    std::string expected;
  } cases[] = {
      {"an empty picture", {0, 0, {}}, {folder / "a.png"}, "Zero width not allowed"},
      {"a picture without rows", {4, 0, {}}, {folder / "a.png"}, "Zero height not allowed"},
      {"the dialog cancelled", small_picture(), {}, "Annulé"},
      {"a folder that is not there", small_picture(), {folder / "missing" / "a.png"},
       "No such file or directory (os error 2)"},
      {"a folder in place of the file", small_picture(), {folder.path()}, "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop;
    desktop.windows = {{1, "Qiro Vantor", true, "main"}};
    desktop.picture = c.picture;
    desktop.answer = c.answer;
    const auto result = capture_window(desktop.platform(), "main");
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.expected) << c.what;
  }
  // No failing case leaves a.png behind: each fails at encoding, at the dialog or at the write.
  EXPECT_FALSE(std::filesystem::exists(folder / "a.png"));

  FakeDesktop failing;
  auto platform = failing.platform();
  // A failing window list ends the capture with that list's error text, unchanged.
  platform.list_windows = [] { return qv::Result<std::vector<DesktopWindow>>(qv::failure("no X display")); };
  EXPECT_EQ(capture_window(platform, "main").error(), "no X display");
}

// The file system, except that closing a file fails as a full network share reports it.
class FailingClose : public FileWriter {
 public:
  // Closes the real descriptor first so no file stays open, then reports a failure as a close-time
  // write error would.
  qv::Result<void> close(int file) override {
    (void)FileWriter::close(file);
    return qv::failure(io_error_text(ENOSPC));
  }
};

TEST(CaptureWindow, AFailedCloseIsTheAnswerAndLeavesTheFormerFile) {
  TemporaryFolder folder;
  FakeDesktop desktop;
  desktop.windows = {{1, "Qiro Vantor", true, "main"}};
  desktop.answer = {folder / "capture.png"};
  put_file(folder / "capture.png", "an older file");
  FailingClose writer;
  auto platform = desktop.platform();
  // Sends the platform's file writes through FailingClose.
  platform.writer = writer;

  // The close error is the answer, the former file keeps its bytes and no temporary file remains.
  EXPECT_EQ(capture_window(platform, "main"), qv::failure("No space left on device (os error 28)"));
  EXPECT_EQ(file_text(folder / "capture.png"), "an older file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The chosen name may be a link (into a shared folder, or planted there): the capture
// takes the name's place and the file the link led to keeps its bytes.
TEST(CaptureWindow, ALinkAtTheChosenNameIsReplacedNotWrittenThrough) {
  TemporaryFolder folder;
  TemporaryFolder elsewhere;
  put_file(elsewhere / "notes.txt", "the user's own notes");
  std::filesystem::create_symlink(elsewhere / "notes.txt", folder / "capture.png");
  FakeDesktop desktop;
  desktop.windows = {{1, "Qiro Vantor", true, "main"}};
  desktop.answer = {folder / "capture.png"};

  ASSERT_TRUE(capture_window(desktop.platform(), "main"));
  // The name now holds a regular file in place of the link.
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "capture.png"));
  EXPECT_TRUE(decode_png(*file_text(folder / "capture.png")));
  EXPECT_EQ(file_text(elsewhere / "notes.txt"), "the user's own notes");
}

TEST(CaptureWindow, NamesTheFileAfterTheClock) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // Whole seconds since the epoch: 1765880000999 ms gives 1765880000, and a time before the epoch
  // gives 0, not a negative number.
  EXPECT_EQ(capture_file_name(system_clock::time_point(seconds(0))), "qiro_vantor_capture_0.png");
  EXPECT_EQ(capture_file_name(system_clock::time_point(seconds(-86400))), "qiro_vantor_capture_0.png");
  EXPECT_EQ(capture_file_name(system_clock::time_point(std::chrono::milliseconds(1765880000999))),
            "qiro_vantor_capture_1765880000.png");
}

}  // namespace
