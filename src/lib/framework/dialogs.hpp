#pragma once
// The desktop's dialogs as the application asks for them: file choosers (open one,
// open several, save) and message boxes (a notice, or a question with two answers).
// The framework shows them with the toolkit on the main thread; tests replace the
// whole service with a scripted one through Builder::dialog_service.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::framework {

struct FileType {
  std::string name;                     // "Fichiers JSON"
  std::vector<std::string> extensions;  // without the dot: {"json"}; matched ignoring case
};

enum class FileDialogKind { pick_one, pick_several, save };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::pick_one;
  std::vector<FileType> file_types;
  // Save only: the name offered in the name box (may be empty). A name typed without an
  // extension receives the first extension of the first file type, and the overwrite
  // question is asked for that final name.
  std::optional<std::string> suggested_name;
  std::string title;  // empty: the toolkit's own title
  // The window the dialog belongs to; empty: none.
  std::string parent_label;
};

// Native paths, in the order the dialog lists them. Empty: cancelled, or the dialog could
// not be shown (the two are not told apart).
using FileDialogOutcome = std::vector<std::filesystem::path>;

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageDialogRequest {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::optional<std::string> ok_label;      // replaces the text of the OK or Yes button
  std::optional<std::string> cancel_label;  // replaces the text of the Cancel or No button
  std::string parent_label;
};

// The service. Both calls are made on the main thread, must return at once (never a nested
// main loop) and must call `done` exactly once, from any thread, also when the dialog cannot
// be shown (with an empty outcome, or false).
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void show_file_dialog(const FileDialogRequest& request,
                                std::function<void(FileDialogOutcome)> done) = 0;
  // `done(true)` for OK or Yes; false for Cancel, No, a closed box or a box that could not be shown.
  virtual void show_message_dialog(const MessageDialogRequest& request, std::function<void(bool)> done) = 0;
};

}  // namespace qv::framework
