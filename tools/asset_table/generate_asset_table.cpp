// Turns the built web content into the program's asset table sources.
// Usage: qv_generate_asset_table --web <built page folder> --out <generated folder>
#include <cstdio>
#include <string>
#include <string_view>

#include "asset_table/asset_table_builder.hpp"

// Options are read in pairs, so an unknown option also skips its value, a repeated one keeps its
// last value, and a final option with no value is ignored.
int main(int argc, char** argv) {
  std::string web, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--web") web = argv[i + 1];
    if (option == "--out") out = argv[i + 1];
  }
  // Exit code 2 means wrong usage; 1 means reading, building or writing failed.
  if (web.empty() || out.empty()) {
    std::fprintf(stderr, "usage: qv_generate_asset_table --web <folder> --out <folder>\n");
    return 2;
  }
  auto files = qv::tools::read_web_folder(web);
  if (!files) {
    std::fprintf(stderr, "[assets] %s\n", files.error().c_str());
    return 1;
  }
  auto table = qv::tools::build_asset_table(std::move(*files));
  if (!table) {
    std::fprintf(stderr, "[assets] %s\n", table.error().c_str());
    return 1;
  }
  // Unchanged outputs are left untouched by write_file, so rerunning on the same content triggers
  // no rebuild.
  if (auto written = qv::tools::write_asset_sources(*table, out); !written) {
    std::fprintf(stderr, "[assets] %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
