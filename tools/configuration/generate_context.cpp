// Turns config/app.json, the icon and the page scripts into the context's sources.
// Usage: qv_generate_context --config <app.json> --root <project> --updater-key <file>
//        --out <folder> --permissions <file> --capability <file> --interfaces <file>
//        [--set NAME=VALUE]...
#include <cstdio>
#include <string>
#include <string_view>

#include "configuration/context_generator.hpp"

// Arguments are read in option and value pairs, so a last option with no value is dropped, an
// unknown option still uses up the argument after it, and a repeated option keeps its last value.
int main(int argc, char** argv) {
  qv::tools::ContextSources sources;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--config") sources.config_file = value;
    if (option == "--root") sources.project_root = value;
    if (option == "--updater-key") sources.updater_key = value;
    if (option == "--out") sources.output_folder = value;
    if (option == "--permissions") sources.permissions_file = value;
    if (option == "--capability") sources.capability_file = value;
    if (option == "--interfaces") sources.interfaces_file = value;
    if (option == "--set") {
      const std::size_t equals = value.find('=');
      // The text is split at the first equals sign, so a value may itself contain '='. An argument
      // with no '=' is ignored, and a repeated name keeps its last value.
      if (equals != std::string::npos) sources.settings[value.substr(0, equals)] = value.substr(equals + 1);
    }
  }
  // Every path option is required, but the host settings are left for the generator to check. Exit
  // status 2 marks a usage error and 1 a failed generation.
  if (sources.config_file.empty() || sources.project_root.empty() || sources.updater_key.empty() ||
      sources.output_folder.empty() || sources.permissions_file.empty() || sources.capability_file.empty() ||
      sources.interfaces_file.empty()) {
    std::fprintf(stderr, "usage: qv_generate_context --config <file> --root <folder> --updater-key <file> --out <folder>"
                         " --permissions <file> --capability <file> --interfaces <file> [--set NAME=VALUE]...\n");
    return 2;
  }
  if (auto done = qv::tools::generate_context_sources(sources); !done) {
    std::fprintf(stderr, "[configuration] %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
