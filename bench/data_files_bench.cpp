// A save of a large data file against the floor of writing the same bytes once and
// forcing them to disk. Usage: bench_data_files [rounds]
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/data_files.hpp"
#include "ratio.hpp"

namespace {

namespace fs = std::filesystem;

// About 2.4 MB, the size of a 24-hour replay backup: one record per lap of every bike.
std::string replay_document() {
  std::string text = "{\"version\":1,\"laps\":[";
  for (int lap = 0; lap < 17300; ++lap) {
    text += "{\"bike\":" + std::to_string(lap % 60) + ",\"lap\":" + std::to_string(lap / 60) +
            ",\"time\":" + std::to_string(95.0 + (lap % 97) * 0.013) + ",\"sectors\":[31.204,32.118,31.877]," +
            "\"rider\":\"Pilote " + std::to_string(lap % 180) + "\",\"pit\":" + (lap % 41 == 0 ? "true" : "false") +
            ",\"top_speed\":" + std::to_string(280 + lap % 23) + ",\"note\":\"relais n" + std::to_string(lap % 9) +
            "\"},";
  }
  text.back() = ']';
  return text + "}";
}

// Beside the data files' own folder kind: the user's home, not a memory file system.
fs::path bench_folder() {
  const char* home = std::getenv("HOME");
  std::string pattern = (fs::path(home && *home ? home : "/tmp") / ".qv-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string document = replay_document();
  const fs::path folder = bench_folder();
  const fs::path saved = folder / "replay_backup.json";
  const fs::path bare = folder / "bare.json";

  // The floor: the same bytes written once over the same file and forced to disk.
  auto write_and_flush = [&] {
    const int descriptor = ::open(bare.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0 || ::write(descriptor, document.data(), document.size()) != static_cast<ssize_t>(document.size()))
      std::abort();
    ::fsync(descriptor);
    ::close(descriptor);
  };
  // A save over a previous document: the ".tmp" written and forced to disk while the
  // previous file is checked, the previous file kept as ".bak", the rename, the folder flush.
  auto save = [&] {
    if (!qv::commands::save_data_file(saved, document)) std::abort();
  };
  save();
  const qv::bench::Ratio ratio = qv::bench::compare(save, write_and_flush, rounds);
  std::printf("data files (%.1f MB document, %d rounds, medians)\n", static_cast<double>(document.size()) / 1e6, rounds);
  qv::bench::print("save_data_file", "bare write + fsync", ratio, 1.5);
  fs::remove_all(folder);
  return 0;
}
