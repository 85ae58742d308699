#pragma once
// Inside of the framework: what every plugin here is made of. A plugin is a table of
// commands; each body reads the call's named arguments and answers once.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/command.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace qv::framework::plugins {

// Answers the call itself (at once, or later from a task).
using CommandBody = std::function<void(Call& call, const nlohmann::json& args)>;
// Answers with what it returns.
using ValueBody = std::function<Result<nlohmann::json>(Call& call, const nlohmann::json& args)>;

struct PluginCommand {
  std::string name;
  CommandBody body;
};

inline PluginCommand answering(std::string name, ValueBody body) {
  return {std::move(name), [body = std::move(body)](Call& call, const nlohmann::json& args) {
            call.responder.answer(body(call, args));
          }};
}

// A command this desktop gives no meaning to: it answers an error naming itself.
PluginCommand unsupported(std::string_view plugin, std::string name, std::string_view why);

class TablePlugin : public Plugin {
 public:
  TablePlugin(std::string name, std::vector<PluginCommand> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view command, Call& call) override;

 private:
  std::string name_;
  std::vector<PluginCommand> commands_;
};

// ---- reading arguments: the texts name the argument and the command, in the
// framework's English, as for the application's commands ----

Result<std::string> text_argument(const nlohmann::json& args, std::string_view key, const Call& call);
Result<std::optional<std::string>> optional_text(const nlohmann::json& args, std::string_view key, const Call& call);
Result<double> number_argument(const nlohmann::json& args, std::string_view key, const Call& call);
Result<bool> flag_argument(const nlohmann::json& args, std::string_view key, const Call& call, bool fallback);
Result<std::uint64_t> id_argument(const nlohmann::json& args, std::string_view key, const Call& call);
std::unexpected<std::string> invalid_argument(std::string_view key, const Call& call, std::string_view why);

}  // namespace qv::framework::plugins
