#include "commands/data_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qv::commands::EventEmitter;
using qv::commands::FolderLookup;

using Events = std::vector<std::pair<std::string, nlohmann::json>>;

EventEmitter recorder(Events& events) {
  return [&events](std::string_view event, const nlohmann::json& payload) { events.emplace_back(event, payload); };
}

const std::string damaged = "Fichier de données illisible et aucune copie de secours valide.";
constexpr std::string_view folder_marker = "<a folder>";

struct LoadCase {
  std::string name;
  std::optional<std::string> main;    // nothing: missing; folder_marker: a folder stands there
  std::optional<std::string> backup;
  qv::Result<std::string> answer;
  bool recovered;
};

TEST(LoadDataFile, AnswersTheFileItsBackupTheEmptyTextOrTheDamagedFileError) {
  const std::string nested127 = std::string(127, '[') + std::string(127, ']');
  const std::string nested128 = std::string(128, '[') + std::string(128, ']');
  const auto error = qv::failure(damaged);
  const LoadCase cases[] = {
      {"valid", R"({"parts": [1, 2]} )", "[0]", R"({"parts": [1, 2]} )", false},
      {"valid, backup damaged", "[1]", "{", "[1]", false},
      {"null is a document", "null", {}, "null", false},
      {"a number is a document", "42", {}, "42", false},
      {"127 levels deep", nested127, {}, nested127, false},
      {"damaged, valid backup", R"({"parts": [1,)", "[0]", "[0]", true},
      {"damaged, damaged backup", R"({"parts": [1,)", R"({"parts")", error, false},
      {"damaged, no backup", R"({"parts": [1,)", {}, error, false},
      {"128 levels deep, valid backup", nested128, "[0]", "[0]", true},
      {"empty file, valid backup", "", "[0]", "[0]", true},
      {"empty file, no backup", "", {}, error, false},
      {"byte-order mark, no backup", "\xEF\xBB\xBF[1]", {}, error, false},
      {"not UTF-8, valid backup", "[\"\xFF\"]", "[0]", "[0]", true},
      {"not UTF-8, no backup", "[\"\xFF\"]", {}, error, false},
      {"not UTF-8, backup not UTF-8", "[\"\xFF\"]", "[\"\xC3\"]", error, false},
      {"unreadable, valid backup", std::string(folder_marker), "[0]", "[0]", true},
      {"unreadable, no backup", std::string(folder_marker), {}, error, false},
      {"missing, valid backup", {}, R"({"parts": []})", R"({"parts": []})", true},
      {"missing, no backup", {}, {}, "", false},
      {"missing, damaged backup", {}, "[", "", false},
  };
  for (const auto& load : cases) {
    SCOPED_TRACE(load.name);
    TemporaryFolder folder;
    const fs::path file = folder / "stock.json";
    if (load.main == folder_marker) {
      fs::create_directory(file);
    } else if (load.main) {
      put_file(file, *load.main);
    }
    if (load.backup) put_file(folder / "stock.json.bak", *load.backup);

    Events events;
    EXPECT_EQ(qv::commands::load_data_file(recorder(events), file), load.answer);
    const Events expected_events = load.recovered ? Events{{"storage-recovered", "stock.json"}} : Events{};
    EXPECT_EQ(events, expected_events);
    // A load writes nothing: the damaged file stays as it is until the next save.
    if (load.main && load.main != folder_marker) {
      EXPECT_EQ(file_text(file), load.main);
    }
    EXPECT_EQ(file_text(folder / "stock.json.bak"), load.backup);
  }
}

TEST(LoadDataFile, AFailingEmitLeavesTheAnswerAsItIs) {
  TemporaryFolder folder;
  put_file(folder / "stock.json", "{");
  put_file(folder / "stock.json.bak", "[0]");
  const EventEmitter failing = [](std::string_view, const nlohmann::json&) { throw std::runtime_error("no page"); };
  EXPECT_EQ(qv::commands::load_data_file(failing, folder / "stock.json"), "[0]");
}

enum class Damage { bytes, fifo, folder };

// Whatever made a data file unreadable, the save after it keeps it as ".damaged" and
// leaves the backup as it was, so that the damaged bytes and the last good document
// both survive (a hand edit gone wrong must never cost the user the file).
TEST(DataFiles, ASaveKeepsADamagedFileApartAndTheBackupAsItWas) {
  struct Damaged {
    std::string name;
    Damage damage;
    std::string bytes;
  };
  const Damaged kinds[] = {
      {"a trailing comma", Damage::bytes, R"({"parts":[1,2,],"note":"x"})"},
      {"cut short", Damage::bytes, R"({"parts":[1,2)"},
      {"not UTF-8", Damage::bytes, "[\"\xFF\"]"},
      // Opening a FIFO would wait for a writer: it is refused as unreadable.
      {"a FIFO", Damage::fifo, ""},
      {"a folder", Damage::folder, ""},
  };
  const std::optional<std::string> backups[] = {std::nullopt, R"(["good"])", R"({"bak)"};
  const std::string saved = R"({"parts":[]})";
  for (const auto& kind : kinds) {
    for (const auto& backup : backups) {
      SCOPED_TRACE(kind.name + ", backup " + backup.value_or("none"));
      TemporaryFolder folder;
      const fs::path file = folder / "stock.json";
      if (kind.damage == Damage::fifo) {
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
      } else if (kind.damage == Damage::folder) {
        fs::create_directory(file);
      } else {
        put_file(file, kind.bytes);
      }
      if (backup) put_file(folder / "stock.json.bak", *backup);
      const bool good_backup = backup == R"(["good"])";

      // The loads answer as ever: the backup when it is good, else the damaged-file error.
      Events events;
      EXPECT_EQ(qv::commands::load_data_file(recorder(events), file), good_backup ? qv::Result<std::string>(*backup) : qv::failure(damaged));
      EXPECT_EQ(events.size(), good_backup ? 1u : 0u);

      EXPECT_EQ(qv::commands::save_data_file(file, saved), true);
      EXPECT_EQ(qv::commands::load_data_file(recorder(events), file), saved);

      const fs::path kept = folder / "stock.json.damaged";
      if (kind.damage == Damage::fifo) {
        EXPECT_TRUE(fs::is_fifo(kept));
      } else if (kind.damage == Damage::folder) {
        EXPECT_TRUE(fs::is_directory(kept));
      } else {
        EXPECT_EQ(file_text(kept), kind.bytes);
      }
      EXPECT_EQ(file_text(folder / "stock.json.bak"), backup);
      EXPECT_EQ(file_text(file), saved);
    }
  }
}

struct Command {
  qv::Result<std::string> (*load)(const FolderLookup&, const EventEmitter&);
  qv::Result<bool> (*save)(std::string_view, const FolderLookup&);
  std::string file_name;
};

const Command commands[] = {
    {qv::commands::load_stock, qv::commands::save_stock, "stock.json"},
    {qv::commands::load_archive, qv::commands::save_archive, "races_archive.json"},
    {qv::commands::load_live_backup, qv::commands::save_live_backup, "live_backup.json"},
    {qv::commands::load_replay_backup, qv::commands::save_replay_backup, "replay_backup.json"},
};

FolderLookup folders_in(const TemporaryFolder& root) {
  return FolderLookup{[&root]() -> std::optional<fs::path> { return root / "config"; }, {}, {}};
}

TEST(DataFileCommands, EachPairKeepsItsOwnFileAndRecoversFromItsBackup) {
  for (const auto& command : commands) {
    SCOPED_TRACE(command.file_name);
    TemporaryFolder root;
    const auto folders = folders_in(root);
    const fs::path file = root / "config" / "Qiro Vantor" / command.file_name;
    Events events;

    // First start: nothing there, nothing to recover.
    EXPECT_EQ(command.load(folders, recorder(events)), "");
    // A saved text comes back byte for byte, whitespace and all.
    const std::string first = "{\"caf\xC3\xA9\": [1, 2.50],\n \"z\": null}\n";
    EXPECT_EQ(command.save(first, folders), true);
    EXPECT_EQ(file_text(file), first);
    EXPECT_EQ(command.load(folders, recorder(events)), first);
    // The native side stores a text that is not JSON as it comes; the next load then
    // answers the previous document and tells the page.
    EXPECT_EQ(command.save(R"({"cut)", folders), true);
    EXPECT_EQ(command.load(folders, recorder(events)), first);
    EXPECT_EQ(events, (Events{{"storage-recovered", command.file_name}}));
    // The save after a recovery keeps the good backup, and the damaged file apart.
    EXPECT_EQ(command.save("[3]", folders), true);
    EXPECT_EQ(file_text(qv::commands::path_with_suffix(file, ".bak")), first);
    EXPECT_EQ(file_text(qv::commands::path_with_suffix(file, ".damaged")), R"({"cut)");
    EXPECT_EQ(command.load(folders, recorder(events)), "[3]");
    // The empty text is stored as well, and falls back to the backup when loaded.
    EXPECT_EQ(command.save("", folders), true);
    EXPECT_EQ(file_text(file), "");
    EXPECT_EQ(command.load(folders, recorder(events)), "[3]");
  }
}

TEST(DataFileCommands, ADataFolderThatCannotBeCreatedFailsSavesWhileLoadsFindNoFile) {
  TemporaryFolder root;
  put_file(root / "config", "a file where the folder should be");
  const auto folders = folders_in(root);
  for (const auto& command : commands) {
    SCOPED_TRACE(command.file_name);
    EXPECT_EQ(command.save("{}", folders), qv::failure("Not a directory (os error 20)"));
    EXPECT_EQ(command.load(folders, {}), "");
  }
}

}  // namespace
