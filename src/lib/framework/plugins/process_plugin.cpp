// Ending the program, or ending it and starting it anew (after an update).
#include <climits>

#include "framework/plugins.hpp"
#include "framework/plugins/plugin_table.hpp"
#include "framework/process_end.hpp"

namespace qv::framework {

std::unique_ptr<Plugin> process_plugin() {
  using nlohmann::json;
  using namespace plugins;
  return std::make_unique<TablePlugin>(
      "process",
      std::vector<PluginCommand>{
          {"exit",
           [](Call& call, const json& args) {
             // Absent or null "code" leaves the exit code 0.
             int code = 0;
             if (const auto found = args.find("code"); found != args.end() && !found->is_null()) {
               // Only integers within int range pass, so the static_cast below cannot wrap:
               // 4294967297 and 1.5 are both refused.
               if (!found->is_number_integer() || found->get<std::int64_t>() < INT_MIN ||
                   found->get<std::int64_t>() > INT_MAX) {
                 return call.responder.reject(invalid_argument("code", call, "expected an integer").error());
               }
               code = static_cast<int>(found->get<std::int64_t>());
             }
             // The answer goes out before app.exit so the page receives its reply.
             call.responder.resolve(nullptr);
             call.app.exit(code);
           }},
          {"restart",
           [](Call& call, const json&) {
             // Refused while the page can still hear it: once answered, the program ends.
             if (auto possible = check_restart(); !possible) return call.responder.reject(possible.error());
             // Resolved before restarting, because check_restart has let the call through and
             // nothing can be answered once the program has ended.
             call.responder.resolve(nullptr);
             call.app.restart();
           }},
      });
}

// With an empty table, handle finds no entry and returns false for every "fs" command.
std::unique_ptr<Plugin> fs_plugin() {
  return std::make_unique<plugins::TablePlugin>("fs", std::vector<plugins::PluginCommand>{});
}

}  // namespace qv::framework
