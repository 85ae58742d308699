/*
 * Exposes the Updater to the page as the "updater" plugin, with the commands check, download,
 * install and download_and_install. initialize builds the settings from the application context,
 * applies the optional edit and creates one shared Updater. handle validates the named arguments
 * on the calling thread and wraps the matching Updater call in a closure. A spawned worker runs
 * that closure and answers the call. Download events go to the calling window under the event name
 * the page passed as onEvent.
 */
#include "updater/updater_plugin.hpp"

#include <cstdio>

#include "commands/fetch.hpp"
#include "framework/plugins/plugin_table.hpp"

namespace qv::updater {
namespace {

using nlohmann::json;
using framework::Call;

// The channel the page names for a download's events: an event name it listens to.
Result<std::string> event_channel(const json& args, const Call& call) {
  auto name = framework::plugins::text_argument(args, "onEvent", call);
  if (!name) return name;
  // The name must be non-empty and use only letters, digits and "-/:_". "update:progress" passes;
  // "a b" does not.
  bool valid = !name->empty();
  for (char c : *name) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '/' || c == ':' || c == '_');
  }
  if (!valid) return framework::plugins::invalid_argument("onEvent", call, "expected an event name");
  return name;
}

class UpdaterPlugin : public framework::Plugin {
 public:
  explicit UpdaterPlugin(SettingsEdit edit) : edit_(std::move(edit)) {}

  std::string_view name() const override { return "updater"; }

  Result<void> initialize(framework::AppHandle app) override {
    UpdaterSettings settings = settings_from_context(app.context());
    // The edit runs after the configuration is read, so it can override any setting.
    if (edit_) edit_(settings);
    updater_ = std::make_shared<Updater>(std::move(settings));
    return {};
  }

  bool handle(std::string_view command, Call& call) override {
    const json* args = std::get_if<json>(&call.payload);
    // Other commands return false and are left unhandled. From here on, true means the call has
    // been answered or will be.
    if (command != "check" && command != "download" && command != "install" && command != "download_and_install")
      return false;
    if (!args || !args->is_object()) {
      call.responder.reject(framework::plugins::invalid_argument("args", call, "expected a map of named arguments").error());
      return true;
    }
    // What the page may not choose (headers, proxy, another target, a downgrade, a time
    // limit) is not read: the configuration and this program's platform decide.
    std::function<Result<json>(Updater&, const ProgressSink&)> work;
    std::optional<std::string> channel;
    if (command == "check") {
      // check takes no arguments and sends no events, so its channel stays empty.
      work = [](Updater& updater, const ProgressSink&) { return updater.check(); };
    } else if (command == "install") {
      auto offer = framework::plugins::id_argument(*args, "updateRid", call);
      auto bytes = framework::plugins::id_argument(*args, "bytesRid", call);
      if (!offer || !bytes) {
        call.responder.reject(!offer ? offer.error() : bytes.error());
        return true;
      }
      work = [offer = *offer, bytes = *bytes](Updater& updater, const ProgressSink&) -> Result<json> {
        if (auto installed = updater.install(offer, bytes); !installed) return failure(installed.error());
        return json(nullptr);
      };
    } else {
      auto offer = framework::plugins::id_argument(*args, "rid", call);
      auto name = event_channel(*args, call);
      if (!offer || !name) {
        call.responder.reject(!offer ? offer.error() : name.error());
        return true;
      }
      channel = *name;
      if (command == "download") {
        work = [offer = *offer](Updater& updater, const ProgressSink& progress) -> Result<json> {
          auto rid = updater.download(offer, progress);
          if (!rid) return failure(rid.error());
          return json(*rid);
        };
      } else {
        work = [offer = *offer](Updater& updater, const ProgressSink& progress) -> Result<json> {
          if (auto done = updater.download_and_install(offer, progress); !done) return failure(done.error());
          return json(nullptr);
        };
      }
    }
    // Without a channel, as for check, events are dropped.
    ProgressSink progress = [app = call.app, window = call.window, channel](json event) {
      if (channel) app.emit_to(window, *channel, std::move(event));
    };
    // The responder moves into a shared_ptr, so the worker closure holds it through a copyable
    // handle.
    auto responder = std::make_shared<framework::Responder>(std::move(call.responder));
    // The worker captures updater_ by shared_ptr, which keeps the Updater alive while the work
    // runs.
    auto spawned = call.app.spawn([updater = updater_, work = std::move(work), progress, responder] {
      responder->answer(work(*updater, progress));
    });
    // When no worker starts, the call is rejected here, so it never goes unanswered.
    if (!spawned) responder->reject(spawned.error());
    return true;
  }

 private:
  SettingsEdit edit_;
  std::shared_ptr<Updater> updater_;
};

}  // namespace

UpdaterSettings settings_from_context(const framework::ApplicationContext& context) {
  UpdaterSettings settings;
  settings.current = context.package.version;
  settings.current_text = context.configuration.identity.version;
  settings.trusted_roots = std::string(commands::built_in_root_certificates());
  const json& plugins = context.configuration.plugins;
  // Without an updater object the settings have no endpoints, so check refuses.
  if (!plugins.is_object() || !plugins.contains("updater") || !plugins.at("updater").is_object()) return settings;
  const json& entry = plugins.at("updater");
  if (entry.contains("endpoints") && entry.at("endpoints").is_array()) {
    for (const json& endpoint : entry.at("endpoints")) {
      // Entries that are not strings are skipped without a message.
      if (endpoint.is_string()) settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (entry.contains("pubkey") && entry.at("pubkey").is_string() && !entry.at("pubkey").get_ref<const std::string&>().empty()) {
    auto key = parse_encoded_public_key(entry.at("pubkey").get<std::string>());
    if (key) {
      settings.key = *key;
    } else {
      std::fprintf(stderr, "[mise à jour] %s\n", key.error().c_str());
    }
  }
  return settings;
}

std::unique_ptr<framework::Plugin> updater_plugin(SettingsEdit edit) {
  return std::make_unique<UpdaterPlugin>(std::move(edit));
}

}  // namespace qv::updater
