// A child process saves a large data file over and over and is killed at random
// moments. Whatever the moment, the file must hold a whole document: the last one the
// child reported saved, or the one it was saving.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "commands/data_files.hpp"
#include "commands/json_rules.hpp"
#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;

// As many kills as fit in the time budget, up to the most; never fewer than the least.
constexpr int most_kills = 300;
constexpr int least_kills = 100;
constexpr auto time_budget = std::chrono::seconds(15);
constexpr std::size_t stints = 7000;  // about 1 MB

// Every part of the document depends on its generation, so a file mixing two
// generations, or cut short, cannot pass for either. The text is built into a buffer
// that is kept, since fresh megabytes cost page faults on every save.
void fill_generation_text(std::string& text, std::uint64_t generation) {
  const std::string number = std::to_string(generation);
  const std::string stint = "{\"g\":" + number + ",\"t\":\"" + std::string(128, static_cast<char>('a' + generation % 26)) + "\"},";
  text.assign("{\"generation\":" + number + ",\"stints\":[");
  for (std::size_t index = 0; index < stints; ++index) text += stint;
  text.back() = ']';
  text += ",\"end\":" + number + "}";
}

std::string generation_text(std::uint64_t generation) {
  std::string text;
  fill_generation_text(text, generation);
  return text;
}

// The last few generations' texts, which the checks compare with again and again.
class GenerationTexts {
 public:
  const std::string& of(std::uint64_t generation) {
    auto found = texts_.find(generation);
    if (found == texts_.end()) {
      if (texts_.size() > 4) texts_.erase(texts_.begin());
      found = texts_.emplace(generation, generation_text(generation)).first;
    }
    return found->second;
  }

 private:
  std::map<std::uint64_t, std::string> texts_;
};

std::optional<std::uint64_t> generation_of(const std::string& text) {
  constexpr std::string_view key = "{\"generation\":";
  if (!text.starts_with(key)) return std::nullopt;
  return std::strtoull(text.c_str() + key.size(), nullptr, 10);
}

// The child: saves generation after generation, reporting each one saved on the pipe.
[[noreturn]] void keep_saving(const fs::path& file, std::uint64_t generation, int report) {
  std::string text;
  for (int save = 0; save < 100000; ++save) {
    fill_generation_text(text, ++generation);
    if (!qv::commands::save_data_file(file, text)) _exit(3);
    if (::write(report, &generation, sizeof generation) != sizeof generation) _exit(4);
  }
  _exit(0);
}

TEST(DataFileCrashSafety, AKilledSaveLeavesThePreviousOrTheNewDocument) {
  TemporaryFolder folder;
  const fs::path file = folder / "replay_backup.json";
  std::uint64_t generation = 1;
  ASSERT_TRUE(qv::commands::save_data_file(file, generation_text(generation)));

  // Kill at any point of a save, from before the first byte to after the rename: the
  // delays spread over about two saves.
  std::vector<long> saves;
  for (int save = 0; save < 3; ++save) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(qv::commands::save_data_file(file, generation_text(++generation)));
    saves.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
  }
  std::ranges::sort(saves);
  const auto seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, std::max<long>(1000, 2 * saves[1]));

  GenerationTexts texts;
  int survived = 0;
  const auto deadline = std::chrono::steady_clock::now() + time_budget;
  for (int kill = 0; kill < most_kills && (kill < least_kills || std::chrono::steady_clock::now() < deadline); ++kill) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      keep_saving(file, generation, report[1]);
    }
    ::close(report[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << WEXITSTATUS(status);

    std::uint64_t saved = generation;
    for (std::uint64_t reported = 0; ::read(report[0], &reported, sizeof reported) == sizeof reported;) saved = reported;
    ::close(report[0]);

    SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
    // What the page would be answered: the file itself, never a recovery.
    int recoveries = 0;
    const qv::commands::EventEmitter count = [&](std::string_view, const nlohmann::json&) { ++recoveries; };
    const auto contents = qv::commands::load_data_file(count, file);
    ASSERT_TRUE(contents.has_value()) << contents.error();
    ASSERT_EQ(recoveries, 0);
    const auto found = generation_of(*contents);
    ASSERT_TRUE(found.has_value()) << "the file does not begin as a saved document";
    ASSERT_TRUE(*found == saved || *found == saved + 1) << "found " << *found << " after " << saved << " was saved";
    ASSERT_TRUE(*contents == texts.of(*found));
    // The backup may have been cut by the kill, but a whole one is a recent document.
    if (const auto backup = file_text(qv::commands::path_with_suffix(file, ".bak"));
        backup && qv::commands::is_json_document(*backup)) {
      const auto backed_up = generation_of(*backup).value_or(0);
      ASSERT_TRUE(backed_up == *found || backed_up + 1 == *found);
      ASSERT_TRUE(*backup == texts.of(backed_up));
    }
    generation = *found;
    ++survived;
  }
  std::cout << "crash safety: " << survived << " kills survived, " << generation - 4
            << " saves completed between them\n";
  RecordProperty("kills_survived", survived);
}

}  // namespace
