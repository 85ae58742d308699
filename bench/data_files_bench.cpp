#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/data_files.hpp"
#include "commands/json_rules.hpp"

namespace {

namespace fs = std::filesystem;

// About 2.4 MB, the size of a 24-hour replay backup: one record per lap of every bike.
const std::string& replay_document() {
  static const std::string document = [] {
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
  }();
  return document;
}

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

void report_size(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(replay_document().size()));
  state.counters["document_bytes"] = static_cast<double>(replay_document().size());
}

// The floor: the same bytes written once and forced to disk, nothing else.
void BM_BareWriteAndFsync(benchmark::State& state) {
  const Folder folder;
  const fs::path file = folder / "replay_backup.json";
  const std::string& bytes = replay_document();
  for (auto _ : state) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (::write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::fsync(descriptor);
    ::close(descriptor);
  }
  report_size(state);
}
BENCHMARK(BM_BareWriteAndFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// A save: the temporary file written and forced to disk, the previous file checked and
// copied to ".bak", the rename, the folder forced to disk.
void BM_SaveDataFile(benchmark::State& state) {
  const Folder folder;
  const fs::path file = folder / "replay_backup.json";
  (void)qv::commands::save_data_file(file, replay_document());
  for (auto _ : state) {
    if (!qv::commands::save_data_file(file, replay_document())) state.SkipWithError("save failed");
  }
  report_size(state);
}
BENCHMARK(BM_SaveDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// A load: the file read whole and checked to be one JSON document.
void BM_LoadDataFile(benchmark::State& state) {
  const Folder folder;
  const fs::path file = folder / "replay_backup.json";
  (void)qv::commands::save_data_file(file, replay_document());
  for (auto _ : state) benchmark::DoNotOptimize(qv::commands::load_data_file({}, file));
  report_size(state);
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check alone, the part of a load that is not reading.
void BM_CheckJsonDocument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::commands::is_json_document(replay_document()));
  report_size(state);
}
BENCHMARK(BM_CheckJsonDocument)->Unit(benchmark::kMillisecond);

}  // namespace
