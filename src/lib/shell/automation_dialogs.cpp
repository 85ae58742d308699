/*
 * Stands in for the dialog service so that a test can script its dialogs. Each request is built as
 * JSON and passed to take, which appends it as one line to the requests file and hands back the
 * next unused line of the answers file. Both methods call done before they return. Answers are
 * consumed in one sequence shared by file and message dialogs, so the answers file must list them
 * in the order the requests arrive.
 */
#include "shell/automation_dialogs.hpp"

#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::shell {
namespace {

using nlohmann::json;

class FolderScriptedDialogs : public framework::DialogService {
 public:
  explicit FolderScriptedDialogs(std::filesystem::path folder) : folder_(std::move(folder)) {}

  void show_file_dialog(const framework::FileDialogRequest& request,
                        std::function<void(framework::FileDialogOutcome)> done) override {
    // Indexed by the enum's integer value, so the order of these strings must follow the order of
    // the enumerators; the same holds for the two tables in the message dialog.
    static constexpr const char* kKinds[] = {"pick_one", "pick_several", "save"};
    json types = json::array();
    for (const auto& type : request.file_types) types.push_back({{"name", type.name}, {"extensions", type.extensions}});
    const json answer = take({{"dialog", "file"},
                              {"kind", kKinds[static_cast<int>(request.kind)]},
                              {"fileTypes", types},
                              {"suggestedName", request.suggested_name ? json(*request.suggested_name) : json(nullptr)},
                              {"title", request.title},
                              {"parent", request.parent_label}});
    framework::FileDialogOutcome outcome;
    // Anything but an array leaves the list empty, which counts as cancelled: null when the
    // answers ran out, or a line that failed to parse. Entries that are not strings are skipped.
    if (answer.is_array()) {
      for (const json& path : answer) {
        if (path.is_string()) outcome.emplace_back(path.get<std::string>());
      }
    }
    done(std::move(outcome));
  }

  void show_message_dialog(const framework::MessageDialogRequest& request, std::function<void(bool)> done) override {
    static constexpr const char* kKinds[] = {"info", "warning", "error"};
    static constexpr const char* kButtons[] = {"ok", "ok_cancel", "yes_no"};
    const json answer = take({{"dialog", "message"},
                              {"title", request.title},
                              {"message", request.message},
                              {"kind", kKinds[static_cast<int>(request.kind)]},
                              {"buttons", kButtons[static_cast<int>(request.buttons)]},
                              {"parent", request.parent_label}});
    // Only a literal true confirms; false, null, numbers and strings all answer false.
    done(answer.is_boolean() && answer.get<bool>());
  }

 private:
  // Records the request and gives the next answer, or null when none is left.
  json take(const json& request) {
    std::lock_guard lock(mutex_);
    std::ofstream(folder_ / "requests.jsonl", std::ios::app) << request.dump() << '\n';
    std::ifstream answers(folder_ / "answers.jsonl");
    std::string line;
    for (std::size_t i = 0; i <= used_ && std::getline(answers, line); ++i) {
      if (i == used_) {
        ++used_;
        // A line that fails to parse still uses up its turn; the discarded value is neither an
        // array nor a boolean, so the dialog is cancelled.
        return json::parse(line, nullptr, false);
      }
    }
    // The counter is not advanced here, so a line appended to the answers file later goes to the
    // next request.
    return nullptr;
  }

  std::filesystem::path folder_;
  std::mutex mutex_;  // guards used_ and the two files
  // Number of answer lines already handed out.
  std::size_t used_ = 0;
};

}  // namespace

std::unique_ptr<framework::DialogService> folder_scripted_dialogs(std::filesystem::path folder) {
  return std::make_unique<FolderScriptedDialogs>(std::move(folder));
}

}  // namespace qv::shell
