/*
 * Tests the session file commands against temporary folders: which session names are accepted and
 * how refusals quote them, saving with a backup, refused saves, concurrent saves, and
 * read_snapshot's documents and exact error texts. documents_in builds a FolderLookup whose
 * documents folder is the given path. Saves are expected under its "Qiro Vantor/sessions"
 * subfolder.
 */
#include "commands/session_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "context/utf8.hpp"
#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qv::commands::FolderLookup;

// Every refusal starts with this prefix followed by the quoted name.
const std::string refused = "Nom de fichier refusé : ";

FolderLookup documents_in(const fs::path& folder) {
  FolderLookup folders;
  folders.documents = [folder] { return std::optional<fs::path>(folder); };
  return folders;
}

}  // namespace

TEST(SessionNames, AcceptsOnlyPlainNamesAndQuotesTheRefusedOnesExactly) {
  struct Case {
    std::string name;
    bool valid;
    std::string quoted;  // the refusal's quoted form, for refused names
  };
  // 115 + 5 gives 120 bytes, the longest name accepted; 121 bytes is refused.
  const std::string name120 = std::string(115, 'a') + ".json";
  const std::string name121 = std::string(116, 'a') + ".json";
  const Case cases[] = {
      {"a.json", true, ""},
      {"-.json", true, ""},
      {"_.json", true, ""},
      {"a.b.json", true, ""},
      {"Course_2026-06-14.json", true, ""},
      {name120, true, ""},
      {name121, false, '"' + name121 + '"'},
      {".json", false, "\".json\""},
      {"", false, "\"\""},
      {".hidden.json", false, "\".hidden.json\""},
      {"..", false, "\"..\""},
      {"../a.json", false, "\"../a.json\""},
      {"a..json", false, "\"a..json\""},
      {"a..b.json", false, "\"a..b.json\""},
      {"session", false, "\"session\""},
      {"a.JSON", false, "\"a.JSON\""},
      {"a.Json", false, "\"a.Json\""},
      {"a.json.txt", false, "\"a.json.txt\""},
      {"dir/a.json", false, "\"dir/a.json\""},
      {"dir\\a.json", false, "\"dir\\\\a.json\""},
      {"C:a.json", false, "\"C:a.json\""},
      {"a b.json", false, "\"a b.json\""},
      {"say\"hi\".json", false, "\"say\\\"hi\\\".json\""},
      {"it's.json", false, "\"it's.json\""},
      {"tab\there.json", false, "\"tab\\there.json\""},
      {std::string("line\nfeed\r\0.json", 16), false, "\"line\\nfeed\\r\\0.json\""},
      {"bell\x07.json", false, "\"bell\\u{7}.json\""},
      {"été.json", false, "\"été.json\""},
      {"e\xCC\x81.json", false, "\"e\\u{301}.json\""},          // a combining accent
      {"zero\xE2\x80\x8Bwidth.json", false, "\"zero\\u{200b}width.json\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::commands::is_valid_session_name(c.name), c.valid) << c.name;
    if (!c.valid) {
      EXPECT_EQ(qv::commands::session_name_refusal(c.name), refused + c.quoted) << c.name;
    }
  }
}

TEST(AutoSaveSnapshot, WritesTheTextUnchangedAndKeepsThePreviousVersion) {
  TemporaryFolder documents;
  const FolderLookup folders = documents_in(documents.path());
  const fs::path sessions = documents / "Qiro Vantor" / "sessions";

  // The first save creates the folders; a text that is not JSON is written just the same.
  auto first = qv::commands::auto_save_snapshot("course.json", "abc", folders);
  ASSERT_TRUE(first.has_value()) << first.error();
  // The answer is the full path of the file written.
  EXPECT_EQ(*first, (sessions / "course.json").string());
  EXPECT_EQ(file_text(sessions / "course.json"), "abc");

  auto second = qv::commands::auto_save_snapshot("course.json", "{\"race\":{}}\r\n", folders);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(file_text(sessions / "course.json"), "{\"race\":{}}\r\n");
  // The second save moves the first text to .bak, and no .tmp file is left behind.
  EXPECT_EQ(file_text(sessions / "course.json.bak"), "abc");
  EXPECT_FALSE(fs::exists(sessions / "course.json.tmp"));

  ASSERT_TRUE(qv::commands::auto_save_snapshot("vide.json", "", folders).has_value());
  EXPECT_EQ(file_text(sessions / "vide.json"), "");
}

TEST(AutoSaveSnapshot, ARefusedNameOrAMissingDocumentsFolderTouchesNothing) {
  TemporaryFolder documents;
  EXPECT_EQ(qv::commands::auto_save_snapshot("../a.json", "x", documents_in(documents.path())),
            qv::failure(refused + "\"../a.json\""));
  // A refused name creates no folder at all.
  EXPECT_TRUE(fs::is_empty(documents.path()));
  // A FolderLookup with no documents folder answers "unknown path".
  EXPECT_EQ(qv::commands::auto_save_snapshot("a.json", "x", FolderLookup{}), qv::failure("unknown path"));

  // A file where the sessions folder should be: the I/O error, nothing written.
  put_file(documents / "Qiro Vantor", "not a folder");
  auto blocked = qv::commands::auto_save_snapshot("a.json", "x", documents_in(documents.path()));
  ASSERT_FALSE(blocked.has_value());
  // The answer is the OS error text alone, with no French prefix.
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

TEST(AutoSaveSnapshot, TwoSavesOfOneNameTakeTurns) {
  TemporaryFolder documents;
  const FolderLookup folders = documents_in(documents.path());
  // Texts this large give concurrent writes time to overlap; the saved file must still be one
  // whole text.
  const std::string big_a(2'000'000, 'a');
  const std::string big_b(2'000'000, 'b');
  std::vector<qv::Result<std::string>> answers(8);
  std::vector<std::thread> savers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Eight threads save to same.json; odd indices save big_a and even ones big_b.
    savers.emplace_back([&, i] { answers[i] = qv::commands::auto_save_snapshot("same.json", i % 2 ? big_a : big_b, folders); });
  }
  for (auto& saver : savers) saver.join();
  for (const auto& answer : answers) EXPECT_TRUE(answer.has_value()) << answer.error();
  const auto saved = file_text(documents / "Qiro Vantor" / "sessions" / "same.json");
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(*saved == big_a || *saved == big_b) << "a save was mixed with another";
}

TEST(ReadSnapshot, AnswersTheDocumentOrTheExactErrorText) {
  TemporaryFolder folder;
  const fs::path file = folder / "snapshot.json";
  const std::string shown = file.string();
  // The first argument is the text shown in messages, the second the path actually read; here both
  // name the same file.
  const qv::shell::SnapshotState state(shown, file);
  const auto read = [&] { return qv::commands::read_snapshot(state); };

  EXPECT_EQ(read(), qv::failure("Impossible de lire " + shown + ": No such file or directory (os error 2)"));
  struct Case {
    std::string bytes;
    qv::Result<nlohmann::json> answer;
  };
  // A BOM is a JSON error, invalid UTF-8 is a read error and data after the value is refused. With
  // duplicate keys, the last value wins ("a": 3).
  const Case cases[] = {
      {"", qv::failure("JSON invalide: EOF while parsing a value at line 1 column 0")},
      {"\xEF\xBB\xBF{}", qv::failure("JSON invalide: expected value at line 1 column 1")},
      {"[\"\xFF\"]", qv::failure("Impossible de lire " + shown + ": stream did not contain valid UTF-8")},
      {"{} {}", qv::failure("JSON invalide: trailing characters at line 1 column 4")},
      {"null", nlohmann::json(nullptr)},
      {" 12.5 ", nlohmann::json(12.5)},
      {"[1, {\"b\": 1, \"a\": 2, \"a\": 3}]", nlohmann::json::parse(R"([1, {"a": 3, "b": 1}])")},
  };
  for (const Case& c : cases) {
    put_file(file, c.bytes);
    EXPECT_EQ(read(), c.answer) << c.bytes;
  }
}

TEST(ReadSnapshot, ReadsOnlyARegularFileThroughItsNativePath) {
  TemporaryFolder folder;
  // A folder whose name is not UTF-8: the text shows U+FFFD, the file is still found.
  const fs::path odd = folder / "caf\xE9";
  put_file(odd / "snapshot.json", "{\"ok\":true}");
  // lossy_utf8 gives the shown text, while the raw path still reaches the file.
  const qv::shell::SnapshotState state(qv::context::lossy_utf8(odd.string()) + "/snapshot.json", odd / "snapshot.json");
  EXPECT_EQ(qv::commands::read_snapshot(state), nlohmann::json::parse(R"({"ok":true})"));

  // A FIFO nobody writes to, an endless device and a folder are read errors at once.
  const fs::path fifo = folder / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO and /dev/zero must both answer EINVAL text at once rather than block or read forever;
  // a folder answers EISDIR.
  const struct {
    fs::path path;
    std::string error;
  } specials[] = {
      {fifo, "Invalid argument (os error 22)"},
      {"/dev/zero", "Invalid argument (os error 22)"},
      {folder.path(), "Is a directory (os error 21)"},
  };
  for (const auto& special : specials) {
    const qv::shell::SnapshotState at(special.path.string(), special.path);
    EXPECT_EQ(qv::commands::read_snapshot(at), qv::failure("Impossible de lire " + special.path.string() + ": " + special.error));
  }
}
