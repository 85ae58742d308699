// Events between pages: a page listens to an event by name, and an event one page emits
// reaches every page listening to it (emit) or the pages of one window (emit_to). The
// native side states who sent it: the sending window's label and its page's origin.
#include "framework/app_core.hpp"
#include "framework/plugins/core_plugins.hpp"
#include "framework/plugins/plugin_table.hpp"

namespace qv::framework::plugins {
namespace {

using nlohmann::json;

// Letters, digits and "-", "/", ":", "_": names travel as data, but a tidy alphabet
// keeps them readable in logs and comparable as they were written.
Result<std::string> event_name(const json& args, const Call& call) {
  auto name = text_argument(args, "event", call);
  if (!name) return name;
  // An empty name starts out invalid, and any character outside the alphabet keeps it invalid.
  // "app:ready" passes, "app ready" does not.
  bool valid = !name->empty();
  for (char c : *name) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '/' || c == ':' || c == '_');
  }
  if (!valid) {
    return failure("Nom d'événement invalide « " + *name +
                   " » : lettres, chiffres, « - », « / », « : » et « _ » seulement.");
  }
  return name;
}

// "qiro://localhost/page.html?x" gives "qiro://localhost".
std::string origin_of(std::string_view address) {
  // An address with no "://" is returned whole as its own origin.
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return std::string(address);
  const std::size_t end = address.find_first_of("/?#", scheme + 3);
  return std::string(address.substr(0, end));
}

std::string source_of(const Call& call) {
  // Dumping with replace puts a replacement character in place of invalid UTF-8 in a label or
  // address, so it is not thrown as an error.
  return json{{"window", call.window}, {"origin", origin_of(call.origin)}}.dump(-1, ' ', false,
                                                                               json::error_handler_t::replace);
}

std::string payload_of(const json& args) {
  const auto found = args.find("payload");
  // A missing payload is sent as the text "null", so listeners always receive a JSON value.
  return (found == args.end() ? json(nullptr) : *found).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<PluginCommand> commands() {
  return {
      answering("listen",
                [](Call& call, const json& args) -> Result<json> {
                  auto name = event_name(args, call);
                  if (!name) return failure(name.error());
                  AppCore& core = AppCore::of(call.app);
                  auto window = core.find_window(call.window);
                  if (!window) return failure("Fenêtre « " + call.window + " » introuvable.");
                  // Listener ids come from the same counter as resource ids, so ids never repeat
                  // between the two kinds.
                  const std::uint64_t id = ++core.next_id;
                  // Listeners are kept per window as id to event name, so closing over a window's
                  // map covers only that window's page.
                  window->event_listeners[id] = *name;
                  return id;
                }),
      answering("unlisten",
                [](Call& call, const json& args) -> Result<json> {
                  auto name = event_name(args, call);
                  if (!name) return failure(name.error());
                  auto id = id_argument(args, "eventId", call);
                  if (!id) return failure(id.error());
                  if (auto window = AppCore::of(call.app).find_window(call.window)) {
                    auto found = window->event_listeners.find(*id);
                    // The id must be registered under the same event name. An unknown id, a
                    // mismatched name or a missing window still answers null without error.
                    if (found != window->event_listeners.end() && found->second == *name) {
                      window->event_listeners.erase(found);
                    }
                  }
                  return nullptr;
                }),
      answering("emit",
                [](Call& call, const json& args) -> Result<json> {
                  auto name = event_name(args, call);
                  if (!name) return failure(name.error());
                  AppCore::of(call.app).deliver_event(*name, payload_of(args), source_of(call));
                  return nullptr;
                }),
      answering("emit_to",
                [](Call& call, const json& args) -> Result<json> {
                  // The target is read before the event name, so a call missing both reports the
                  // target first.
                  auto target = text_argument(args, "target", call);
                  if (!target) return failure(target.error());
                  auto name = event_name(args, call);
                  if (!name) return failure(name.error());
                  AppCore& core = AppCore::of(call.app);
                  // An unknown target window is an error, not a silent delivery to no one.
                  if (!core.find_window(*target)) return failure("Fenêtre « " + *target + " » introuvable.");
                  core.deliver_event(*name, payload_of(args), source_of(call), *target);
                  return nullptr;
                }),
  };
}

}  // namespace

std::unique_ptr<Plugin> event_plugin() { return std::make_unique<TablePlugin>("event", commands()); }

}  // namespace qv::framework::plugins
