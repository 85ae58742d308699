#include "commands/atomic_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "commands/data_files.hpp"
#include "commands/file_io.hpp"
#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qv::Result;
using qv::commands::BackupRule;
using qv::commands::FileWriter;
using qv::commands::FolderFlushError;
using qv::commands::write_file_atomic;

enum class Step { create_folders, create, write, flush, close, link, copy, rename, open_folder, flush_folder };

// The file system, except that the given steps fail with the given error. Writes go out
// in small pieces, and the failing write is the second one, so a partial write shows.
class FailingWriter : public FileWriter {
 public:
  FailingWriter(std::set<Step> failing, int code) : failing_(std::move(failing)), code_(code) {}

  static constexpr std::size_t piece = 4096;
  int open_files() const { return open_files_; }

  Result<void> create_folders(const fs::path& folder) override {
    if (fails(Step::create_folders)) return fail();
    return FileWriter::create_folders(folder);
  }
  Result<int> create(const fs::path& file) override {
    if (fails(Step::create)) return fail();
    auto descriptor = FileWriter::create(file);
    if (descriptor) ++open_files_;
    return descriptor;
  }
  Result<std::size_t> write(int file, std::string_view bytes) override {
    if (fails(Step::write) && writes_++ == 1) return fail();
    return FileWriter::write(file, bytes.substr(0, std::min(bytes.size(), piece)));
  }
  Result<void> flush(int file) override {
    if (fails(Step::flush)) return fail();
    return FileWriter::flush(file);
  }
  Result<void> close(int file) override {
    --open_files_;
    const auto closed = FileWriter::close(file);
    if (fails(Step::close)) return fail();
    return closed;
  }
  Result<void> link(const fs::path& from, const fs::path& to) override {
    if (fails(Step::link)) return fail();
    return FileWriter::link(from, to);
  }
  Result<void> copy(const fs::path& from, const fs::path& to) override {
    if (fails(Step::copy)) return fail();
    return FileWriter::copy(from, to);
  }
  Result<void> rename(const fs::path& from, const fs::path& to) override {
    if (fails(Step::rename)) return fail();
    return FileWriter::rename(from, to);
  }
  std::expected<void, FolderFlushError> flush_folder(const fs::path& folder) override {
    if (fails(Step::open_folder)) return std::unexpected(FolderFlushError{false, code_});
    if (fails(Step::flush_folder)) return std::unexpected(FolderFlushError{true, code_});
    return FileWriter::flush_folder(folder);
  }

 private:
  bool fails(Step step) const { return failing_.contains(step); }
  std::unexpected<std::string> fail() const { return qv::failure(qv::commands::io_error_text(code_)); }

  std::set<Step> failing_;
  int code_;
  int writes_ = 0;
  int open_files_ = 0;
};

std::string large_document(char filler, std::size_t size) {
  return "{\"filler\":\"" + std::string(size, filler) + "\"}";
}

struct Injection {
  std::string name;
  std::set<Step> failing;
  int code;
  std::optional<std::string> answer;  // the error text, or nothing for success
  std::string target;                 // contents after the write: "old" or "new"
  std::string backup;                 // "older", "old"
};

// The names in the folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomic, EachFailingStepEndsTheWriteWithItsErrorAndSparesTheTarget) {
  const Injection cases[] = {
      {"no failure", {}, 0, std::nullopt, "new", "old"},
      {"folder creation", {Step::create_folders}, EACCES, "Permission denied (os error 13)", "old", "older"},
      {"temporary file creation", {Step::create}, EMFILE, "Too many open files (os error 24)", "old", "older"},
      {"write", {Step::write}, ENOSPC, "No space left on device (os error 28)", "old", "older"},
      {"flush", {Step::flush}, EIO, "Input/output error (os error 5)", "old", "older"},
      // A network file system may report a failed write only when the file is closed.
      {"close", {Step::close}, EIO, "Input/output error (os error 5)", "old", "older"},
      // The backup's copy is put in place by a rename as well.
      {"rename", {Step::rename}, EXDEV, "Invalid cross-device link (os error 18)", "old", "older"},
      // A file system without links gets a copy instead.
      {"no links", {Step::link}, EPERM, std::nullopt, "new", "old"},
      // A backup that cannot be made does not stop the save: a stuck ".bak" must not
      // keep the user from ever saving again.
      {"backup neither linked nor copied", {Step::link, Step::copy}, EROFS, std::nullopt, "new", "older"},
      // Once the rename is done, only a real I/O error of the folder flush is reported.
      {"folder cannot be opened", {Step::open_folder}, EACCES, std::nullopt, "new", "old"},
      {"folder flush not supported", {Step::flush_folder}, EINVAL, std::nullopt, "new", "old"},
      {"folder flush I/O error", {Step::flush_folder}, EIO, "Input/output error (os error 5)", "new", "old"},
  };
  const std::map<std::string, std::string> contents = {
      {"older", R"({"version":0})"},
      {"old", R"({"version":1})"},
      {"new", large_document('n', 3 * FailingWriter::piece)},
  };
  for (const auto& injection : cases) {
    SCOPED_TRACE(injection.name);
    TemporaryFolder folder;
    const fs::path target = folder / "stock.json";
    put_file(target, contents.at("old"));
    put_file(folder / "stock.json.bak", contents.at("older"));
    FailingWriter writer(injection.failing, injection.code);

    const auto answer = write_file_atomic(target, contents.at("new"), BackupRule::json_or_damaged, writer);

    if (injection.answer) {
      EXPECT_EQ(answer, qv::failure(*injection.answer));
    } else {
      EXPECT_TRUE(answer.has_value()) << answer.error();
    }
    EXPECT_EQ(file_text(target), contents.at(injection.target));
    EXPECT_EQ(file_text(folder / "stock.json.bak"), contents.at(injection.backup));
    // Whatever failed, no temporary file is left behind.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"stock.json", "stock.json.bak"}));
    EXPECT_EQ(writer.open_files(), 0);
  }
}

struct Scenario {
  std::string name;
  std::optional<std::string> target;
  std::optional<std::string> backup;
  std::optional<std::string> temporary;
  std::vector<std::string> writes;
  BackupRule rule;
  std::optional<std::string> expected_target;
  std::optional<std::string> expected_backup;
  std::optional<std::string> expected_damaged = {};
};

TEST(WriteFileAtomic, BackupHoldsThePreviousContentsAsTheRuleAllows) {
  const auto any = BackupRule::previous_contents;
  const auto json = BackupRule::json_or_damaged;
  const Scenario cases[] = {
      {"new target: no backup", {}, {}, {}, {"[1]"}, any, "[1]", {}},
      {"two writes: the backup holds the first", {}, {}, {}, {"[1]", "[2]"}, any, "[2]", "[1]"},
      {"empty bytes give an empty file", "[1]", {}, {}, {""}, any, "", "[1]"},
      // A ".tmp" left by an older edition's failed write is no name of ours: left as it is.
      {"leftover temporary file is left alone", "[1]", {}, std::string(5000, 'x'), {"[2]"}, any, "[2]", "[1]"},
      {"any previous contents are kept", "not json", "[0]", {}, {"[2]"}, any, "[2]", "not json"},
      {"previous document kept", "[1]", "[0]", {}, {"[2]"}, json, "[2]", "[1]"},
      {"damaged target kept apart from a good backup", "{\"cut", "[0]", {}, {"[2]"}, json, "[2]", "[0]", "{\"cut"},
      {"empty target kept apart from a good backup", "", "[0]", {}, {"[2]"}, json, "[2]", "[0]", ""},
      {"saving damaged text, then a good one", "[1]", {}, {}, {"{\"cut", "[3]"}, json, "[3]", "[1]", "{\"cut"},
      {"the newest damaged file replaces an older one", "{1", {}, {}, {"{2", "[3]"}, json, "[3]", {}, "{2"},
  };
  for (const auto& scenario : cases) {
    SCOPED_TRACE(scenario.name);
    TemporaryFolder folder;
    const fs::path target = folder / "a.json";
    if (scenario.target) put_file(target, *scenario.target);
    if (scenario.backup) put_file(folder / "a.json.bak", *scenario.backup);
    if (scenario.temporary) put_file(folder / "a.json.tmp", *scenario.temporary);
    for (const auto& bytes : scenario.writes) {
      const auto answer = write_file_atomic(target, bytes, scenario.rule);
      ASSERT_TRUE(answer.has_value()) << answer.error();
    }
    EXPECT_EQ(file_text(target), scenario.expected_target);
    EXPECT_EQ(file_text(folder / "a.json.bak"), scenario.expected_backup);
    EXPECT_EQ(file_text(folder / "a.json.damaged"), scenario.expected_damaged);
    EXPECT_EQ(file_text(folder / "a.json.tmp"), scenario.temporary);
    std::vector<std::string> expected_names;
    for (const auto& [name, present] : {std::pair{"a.json", scenario.expected_target.has_value()},
                                        {"a.json.bak", scenario.expected_backup.has_value()},
                                        {"a.json.damaged", scenario.expected_damaged.has_value()},
                                        {"a.json.tmp", scenario.temporary.has_value()}}) {
      if (present) expected_names.push_back(name);
    }
    EXPECT_EQ(names_in(folder.path()), expected_names);
  }
}

// A folder that another account can write (a team folder shared for session files) may
// hold links planted under the names a save uses beside its target. None is followed:
// the files they lead to keep their bytes, and the save goes through all the same.
TEST(WriteFileAtomic, LinksPlantedBesideTheTargetAreNeverWrittenThrough) {
  struct Plant {
    std::string name;
    BackupRule rule;
    std::set<Step> failing;       // a file system without links copies the backup instead
    std::vector<std::string> links;  // names beside "course.json" that lead to the victim
  };
  const Plant cases[] = {
      {"the temporary name", BackupRule::previous_contents, {}, {"course.json.tmp"}},
      {"the staged backup name", BackupRule::previous_contents, {}, {"course.json.bak.tmp"}},
      {"the backup itself, copied", BackupRule::previous_contents, {Step::link}, {"course.json.bak"}},
      {"every name at once", BackupRule::json_or_damaged, {Step::link},
       {"course.json.tmp", "course.json.bak.tmp", "course.json.damaged.tmp", "course.json.bak"}},
  };
  const std::string before = R"({"event":"24 Heures","laps":[]})";
  const std::string after = R"({"event":"24 Heures","laps":[{"bike":7,"lap":1}]})";
  for (const auto& plant : cases) {
    SCOPED_TRACE(plant.name);
    TemporaryFolder team;
    TemporaryFolder elsewhere;
    const fs::path victim = elsewhere / "notes.json";
    const fs::path unborn = elsewhere / "created-through-a-link";
    put_file(victim, "the user's own notes");
    const fs::path target = team / "course.json";
    put_file(target, before);
    for (std::size_t i = 0; i < plant.links.size(); ++i) {
      // Half the links lead nowhere yet: following one would create a file where it points.
      fs::create_symlink(i % 2 ? unborn : victim, team / plant.links[i]);
    }
    FailingWriter writer(plant.failing, EPERM);

    const auto answer = write_file_atomic(target, after, plant.rule, writer);

    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(file_text(target), after);
    EXPECT_EQ(file_text(team / "course.json.bak"), before);
    EXPECT_EQ(file_text(victim), "the user's own notes");
    EXPECT_FALSE(fs::exists(fs::symlink_status(unborn)));
    EXPECT_EQ(writer.open_files(), 0);
    for (const auto& name : plant.links) {
      // The backup is replaced in one step; every other planted name is left as it was.
      if (name != "course.json.bak") {
        EXPECT_TRUE(fs::is_symlink(team / name)) << name;
      }
    }
  }
}

// What this process wrote is known without reading it again, but only while the file is
// still the one it wrote: edited by hand since (in place or replaced), it is checked anew.
TEST(WriteFileAtomic, AFileChangedSinceOurWriteIsCheckedAnew) {
  struct Edit {
    std::string name;
    std::string written;  // by us, before the edit
    std::string edited;   // by hand
    bool in_place;
    std::optional<std::string> backup, damaged;  // after our next write
  };
  const Edit cases[] = {
      {"a good file damaged in place", "[2]", "{\"hand edit gone", true, "[1]", "{\"hand edit gone"},
      {"a good file replaced by a damaged one", "[2]", "{\"hand edit gone", false, "[1]", "{\"hand edit gone"},
      {"a damaged file mended in place", "{\"cut", "[\"mended\"]", true, "[\"mended\"]", {}},
  };
  for (const auto& edit : cases) {
    SCOPED_TRACE(edit.name);
    TemporaryFolder folder;
    const fs::path target = folder / "a.json";
    ASSERT_TRUE(write_file_atomic(target, "[1]", BackupRule::json_or_damaged).has_value());
    ASSERT_TRUE(write_file_atomic(target, edit.written, BackupRule::json_or_damaged).has_value());
    if (edit.in_place) {
      put_file(target, edit.edited);
    } else {
      put_file(folder / "edited", edit.edited);
      fs::rename(folder / "edited", target);
    }
    // The damaged file written by us went to ".damaged" already; start from a clean slate.
    fs::remove(folder / "a.json.damaged");
    ASSERT_TRUE(write_file_atomic(target, "[3]", BackupRule::json_or_damaged).has_value());
    EXPECT_EQ(file_text(folder / "a.json.bak"), edit.backup);
    EXPECT_EQ(file_text(folder / "a.json.damaged"), edit.damaged);
  }
}

TEST(WriteFileAtomic, MissingFoldersAreCreatedAndAFileInTheWayIsTheError) {
  TemporaryFolder folder;
  const fs::path target = folder / "Qiro Vantor" / "sessions" / "a.json";
  ASSERT_TRUE(write_file_atomic(target, "{}").has_value());
  EXPECT_EQ(file_text(target), "{}");

  put_file(folder / "blocker", "x");
  EXPECT_EQ(write_file_atomic(folder / "blocker" / "a.json", "{}"), qv::failure("Not a directory (os error 20)"));
}

// Without turns, two writes of one target share its ".tmp" file: one truncates what
// the other is writing, or renames it away under it, and a torn file can take the
// target's place while both report success.
TEST(WriteFileAtomic, WritesOfOneTargetFromSeveralThreadsTakeTurns) {
  TemporaryFolder folder;
  const fs::path target = folder / "live_backup.json";
  constexpr int writers = 4;
  constexpr int saves_each = 25;
  std::vector<std::string> documents;
  for (int writer = 0; writer < writers; ++writer) {
    documents.push_back(large_document(static_cast<char>('a' + writer), 200000));
  }
  const std::set<std::string> expected(documents.begin(), documents.end());
  put_file(target, documents[0]);

  std::atomic<int> failed_saves = 0;
  std::atomic<bool> done = false;
  std::vector<std::thread> threads;
  for (int writer = 0; writer < writers; ++writer) {
    threads.emplace_back([&, writer] {
      for (int save = 0; save < saves_each; ++save) {
        if (!qv::commands::save_data_file(target, documents[static_cast<std::size_t>(writer)])) ++failed_saves;
      }
    });
  }
  int torn_reads = 0;
  int recoveries = 0;
  const qv::commands::EventEmitter count_recoveries = [&](std::string_view, const nlohmann::json&) { ++recoveries; };
  std::thread reader([&] {
    while (!done) {
      const auto loaded = qv::commands::load_data_file(count_recoveries, target);
      if (!loaded || !expected.contains(*loaded)) ++torn_reads;
    }
  });
  for (auto& thread : threads) thread.join();
  done = true;
  reader.join();

  EXPECT_EQ(failed_saves, 0);
  EXPECT_EQ(torn_reads, 0);
  EXPECT_EQ(recoveries, 0);
  EXPECT_TRUE(expected.contains(file_text(target).value_or("")));
  EXPECT_TRUE(expected.contains(file_text(qv::commands::path_with_suffix(target, ".bak")).value_or("")));
}

}  // namespace
