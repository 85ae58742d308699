#include "commands/dialog_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>

#include "commands/folders.hpp"
#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qv::framework::FileDialogKind;
using qv::framework::FileDialogOutcome;
using qv::framework::FileDialogRequest;

// A dialog that answers from a queue and remembers what it was asked.
struct Dialog {
  std::deque<FileDialogOutcome> answers;
  std::vector<FileDialogRequest> asked;
  qv::commands::AskForFile ask() {
    return [this](FileDialogRequest request) {
      asked.push_back(std::move(request));
      FileDialogOutcome answer;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      return answer;
    };
  }
};

const auto cancelled = qv::failure("Annulé");

}  // namespace

TEST(JsonDialogs, NoFileBackAnswersAnnuleAndTouchesNothing) {
  TemporaryFolder folder;
  Dialog dialog;
  EXPECT_EQ(qv::commands::open_json_file(dialog.ask()), cancelled);
  EXPECT_EQ(qv::commands::open_json_files(dialog.ask()), cancelled);
  EXPECT_EQ(qv::commands::save_json_file(dialog.ask(), "{}", "export.json"), cancelled);
  EXPECT_TRUE(fs::is_empty(folder.path()));

  ASSERT_EQ(dialog.asked.size(), 3u);
  EXPECT_EQ(dialog.asked[0].kind, FileDialogKind::pick_one);
  EXPECT_EQ(dialog.asked[1].kind, FileDialogKind::pick_several);
  EXPECT_EQ(dialog.asked[2].kind, FileDialogKind::save);
  for (const auto& request : dialog.asked) {
    ASSERT_EQ(request.file_types.size(), 1u);
    EXPECT_EQ(request.file_types[0].name, "Fichiers JSON");
    EXPECT_EQ(request.file_types[0].extensions, std::vector<std::string>{"json"});
    EXPECT_TRUE(request.title.empty());
  }
  EXPECT_FALSE(dialog.asked[0].suggested_name.has_value());
  EXPECT_EQ(dialog.asked[2].suggested_name, "export.json");
}

TEST(JsonDialogs, OpenAnswersTheFilesValueOrTheBareErrorText) {
  TemporaryFolder folder;
  const fs::path fifo = folder / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string bytes;  // empty name: the path is used as it stands
    fs::path path;
    qv::Result<nlohmann::json> answer;
  };
  const Case cases[] = {
      {"{\"b\": 1, \"a\": 2, \"a\": 3}", folder / "dup.json", nlohmann::json::parse(R"({"a":3,"b":1})")},
      {"", folder / "empty.json", qv::failure("EOF while parsing a value at line 1 column 0")},
      {"\xEF\xBB\xBF{}", folder / "bom.json", qv::failure("expected value at line 1 column 1")},
      {"{\"nom\": \"\xE9t\xE9\"}", folder / "latin1.json", qv::failure("stream did not contain valid UTF-8")},
      {"[1] [2]", folder / "two.json", qv::failure("trailing characters at line 1 column 5")},
      {"[true]", folder / "caf\xE9.json", nlohmann::json::parse("[true]")},  // a name that is not UTF-8
      {"", folder / "missing.json", qv::failure("No such file or directory (os error 2)")},
      {"", fifo, qv::failure("Invalid argument (os error 22)")},
      {"", "/dev/zero", qv::failure("Invalid argument (os error 22)")},
      {"", folder.path(), qv::failure("Is a directory (os error 21)")},
  };
  for (const Case& c : cases) {
    if (!c.bytes.empty() || c.path.filename() == "empty.json") put_file(c.path, c.bytes);
    Dialog dialog;
    dialog.answers.push_back({c.path});
    EXPECT_EQ(qv::commands::open_json_file(dialog.ask()), c.answer) << c.path;
  }
}

TEST(JsonDialogs, OpenSeveralAnswersEveryValueInOrderOrTheFirstFailureAlone) {
  TemporaryFolder folder;
  put_file(folder / "a.json", "[1]");
  put_file(folder / "b.json", "{\"b\":");
  put_file(folder / "c.json", "\"c\"");
  Dialog dialog;
  dialog.answers.push_back({folder / "c.json", folder / "a.json"});
  dialog.answers.push_back({folder / "a.json"});
  dialog.answers.push_back({folder / "a.json", folder / "b.json", folder / "missing.json"});
  EXPECT_EQ(qv::commands::open_json_files(dialog.ask()), nlohmann::json::parse(R"(["c", [1]])"));
  EXPECT_EQ(qv::commands::open_json_files(dialog.ask()), nlohmann::json::parse("[[1]]"));
  EXPECT_EQ(qv::commands::open_json_files(dialog.ask()), qv::failure("EOF while parsing a value at line 1 column 5"));
}

TEST(JsonDialogs, SaveWritesTheTextByteForByteThroughTheAtomicWrite) {
  TemporaryFolder folder;
  const fs::path target = folder / "new" / "caf\xE9 export.json";
  Dialog dialog;
  dialog.answers.push_back({target});
  dialog.answers.push_back({target});
  EXPECT_EQ(qv::commands::save_json_file(dialog.ask(), "abc", ""), nlohmann::json(true));
  EXPECT_EQ(file_text(target), "abc");
  EXPECT_EQ(dialog.asked[0].suggested_name, "");
  // Replacing keeps the former contents, whatever they were, as ".bak".
  EXPECT_EQ(qv::commands::save_json_file(dialog.ask(), "n°;lap\r\n7;12\r\n", "tours.csv"), nlohmann::json(true));
  EXPECT_EQ(file_text(target), "n°;lap\r\n7;12\r\n");
  EXPECT_EQ(file_text(qv::commands::path_with_suffix(target, ".bak")), "abc");
  EXPECT_FALSE(fs::exists(qv::commands::path_with_suffix(target, ".tmp")));

  // A folder standing where the file should go: the I/O error, nothing else.
  fs::create_directories(folder / "taken.json");
  dialog.answers.push_back({folder / "taken.json"});
  auto refused = qv::commands::save_json_file(dialog.ask(), "{}", "taken.json");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Is a directory (os error 21)");
}
