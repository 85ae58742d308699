// The PDF import against its floor: the text of a 20-page standings PDF through the
// import's child extractor (its start included), beside poppler-utils' pdftotext on the
// same file, both started as processes in the same run. Prints both medians and the ratio.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands/pdf_import.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool run_pdftotext(const char* file) {
  char* arguments[] = {const_cast<char*>("pdftotext"), const_cast<char*>("-q"), const_cast<char*>(file),
                       const_cast<char*>("/dev/null"), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, "pdftotext", nullptr, nullptr, arguments, environ) != 0) return false;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const char* file = QV_SOURCE_DIR "/bench/data/standings_20_pages.pdf";
  const qv::commands::PdfImportOptions options{.extractor = QV_PDF_EXTRACTOR};
  constexpr int kRounds = 15;
  std::vector<double> floor, import;
  std::size_t characters = 0;
  for (int round = 0; round < kRounds + 1; ++round) {  // the first round only warms the caches
    auto start = Clock::now();
    if (!run_pdftotext(file)) {
      std::fprintf(stderr, "pdftotext failed\n");
      return 1;
    }
    const double floor_ms = milliseconds_since(start);
    start = Clock::now();
    const auto text = qv::commands::extract_pdf_in_child(file, options);
    const double import_ms = milliseconds_since(start);
    if (!text) {
      std::fprintf(stderr, "import failed: %s\n", text.error().c_str());
      return 1;
    }
    characters = text->size();
    if (round == 0) continue;
    floor.push_back(floor_ms);
    import.push_back(import_ms);
  }
  const double floor_median = median(floor), import_median = median(import);
  std::printf("pdf import, 20-page standings (%zu bytes of text), median of %d runs:\n", characters, kRounds);
  std::printf("  pdftotext (floor)        %8.1f ms\n", floor_median);
  std::printf("  import (child extractor) %8.1f ms\n", import_median);
  std::printf("  ratio                    %8.2f (goal <= 1.50)\n", import_median / floor_median);
  return 0;
}
