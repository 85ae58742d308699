// Native dialogs for the page: message boxes (a notice, or a question answered OK or
// Cancel, Yes or No) and the file choosers to open and to save, shown by the
// application's dialog service as dialogs of the calling window. The page's
// window.alert and window.confirm come here too (see the dialog global interface).
#include <filesystem>
#include <memory>

#include "framework/app_core.hpp"
#include "framework/dialogs.hpp"
#include "framework/plugins.hpp"
#include "framework/plugins/plugin_table.hpp"

namespace qv::framework {
namespace {

using nlohmann::json;
using namespace plugins;

// The service's callbacks are copied; the call's one responder travels shared.
std::shared_ptr<Responder> take_responder(Call& call) { return std::make_shared<Responder>(std::move(call.responder)); }

// Reads an optional text argument and maps it to one of the listed values. A missing or null key
// gives the fallback. An unknown word is refused with the whole list, for example kind "fatal"
// gives "unknown variant `fatal`, expected one of `info`, `warning`, `error`".
template <typename T>
Result<T> variant_of(const json& args, std::string_view key, const Call& call,
                     std::initializer_list<std::pair<std::string_view, T>> variants, T fallback) {
  auto text = optional_text(args, key, call);
  if (!text) return failure(text.error());
  if (!*text) return fallback;
  std::string names;
  for (const auto& [name, value] : variants) {
    if (**text == name) return value;
    // The list of names is only complete, and only used, when the loop ends without a match.
    names += (names.empty() ? "`" : ", `") + std::string(name) + "`";
  }
  return invalid_argument(key, call, "unknown variant `" + **text + "`, expected one of " + names);
}

// Turns "filters" into file types. A missing or null key means no filter. Any malformed entry
// refuses the whole argument, with one message whatever was wrong.
Result<std::vector<FileType>> file_types(const json& args, const Call& call) {
  std::vector<FileType> types;
  const auto found = args.find("filters");
  if (found == args.end() || found->is_null()) return types;
  const auto refuse = [&] { return invalid_argument("filters", call, "expected a sequence of {name, extensions}"); };
  if (!found->is_array()) return refuse();
  for (const json& filter : *found) {
    if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() ||
        !filter.contains("extensions") || !filter["extensions"].is_array())
      return refuse();
    FileType type{filter["name"].get<std::string>(), {}};
    for (const json& extension : filter["extensions"]) {
      if (!extension.is_string()) return refuse();
      std::string text = extension.get<std::string>();
      // Only one leading dot is dropped, so ".png" becomes "png" and "..png" becomes ".png".
      if (text.starts_with('.')) text.erase(0, 1);
      type.extensions.push_back(std::move(text));
    }
    types.push_back(std::move(type));
  }
  return types;
}

// A dialog without a title of its own carries its window's, so it says whose it is.
std::string title_for(const Call& call, std::optional<std::string> title) {
  if (title) return *title;
  auto window = AppCore::of(call.app).find_window(call.window);
  // With no such window, or one with no widget yet, the product name stands in as the title.
  if (!window || !window->window) return call.app.context().configuration.identity.product_name;
  const char* text = gtk_window_get_title(GTK_WINDOW(window->window));
  // A window whose title is unset gives an empty title, not the product name.
  return text ? text : "";
}

void message(Call& call, const json& args) {
  auto text = text_argument(args, "message", call);
  auto title = optional_text(args, "title", call);
  auto ok_label = optional_text(args, "okLabel", call);
  auto cancel_label = optional_text(args, "cancelLabel", call);
  auto kind = variant_of<MessageKind>(args, "kind", call,
                                      {{"info", MessageKind::info}, {"warning", MessageKind::warning},
                                       {"error", MessageKind::error}},
                                      MessageKind::info);
  auto buttons = variant_of<MessageButtons>(args, "buttons", call,
                                            {{"Ok", MessageButtons::ok}, {"OkCancel", MessageButtons::ok_cancel},
                                             {"YesNo", MessageButtons::yes_no}},
                                            MessageButtons::ok);
  // Every argument is read before any is checked, and the first failure is reported in this fixed
  // order: message, title, labels, kind, buttons.
  if (!text) return call.responder.reject(text.error());
  if (!title) return call.responder.reject(title.error());
  if (!ok_label) return call.responder.reject(ok_label.error());
  if (!cancel_label) return call.responder.reject(cancel_label.error());
  if (!kind) return call.responder.reject(kind.error());
  if (!buttons) return call.responder.reject(buttons.error());
  MessageDialogRequest request{title_for(call, *title), *text, *kind, *buttons, *ok_label, *cancel_label, call.window};
  // The responder is moved out only after validation, because the rejections above still answer
  // through the call's own responder.
  auto responder = take_responder(call);
  // The dialog answers later with whether it was accepted, and that boolean is the command's
  // result.
  call.app.show_message_dialog(std::move(request), [responder](bool accepted) { responder->resolve(accepted); });
}

json paths_json(const FileDialogOutcome& outcome, bool several) {
  // An empty outcome answers null, both for one file and for several.
  if (outcome.empty()) return nullptr;
  // For a single choice only the first path is sent, as a plain string instead of a list.
  if (!several) return outcome.front().string();
  json list = json::array();
  for (const auto& path : outcome) list.push_back(path.string());
  return list;
}

void open(Call& call, const json& args) {
  auto directory = flag_argument(args, "directory", call, false);
  // The directory flag is checked before anything else, so a folder request is refused even when
  // the other arguments are malformed.
  if (!directory) return call.responder.reject(directory.error());
  if (*directory) {
    return call.responder.reject("La commande plugin:dialog|open n'est pas prise en charge sous Linux pour choisir "
                                 "un dossier : seuls des fichiers se choisissent ici.");
  }
  auto several = flag_argument(args, "multiple", call, false);
  auto title = optional_text(args, "title", call);
  auto types = file_types(args, call);
  if (!several) return call.responder.reject(several.error());
  if (!title) return call.responder.reject(title.error());
  if (!types) return call.responder.reject(types.error());
  FileDialogRequest request;
  request.kind = *several ? FileDialogKind::pick_several : FileDialogKind::pick_one;
  request.file_types = std::move(*types);
  request.title = title->value_or("");
  request.parent_label = call.window;
  auto responder = take_responder(call);
  // The flag is captured as a plain bool, so the callback does not depend on the Result or the
  // call, which may be gone by the time it runs.
  call.app.show_file_dialog(std::move(request), [responder, several = *several](FileDialogOutcome outcome) {
    responder->resolve(paths_json(outcome, several));
  });
}

void save(Call& call, const json& args) {
  auto title = optional_text(args, "title", call);
  auto types = file_types(args, call);
  auto default_path = optional_text(args, "defaultPath", call);
  if (!title) return call.responder.reject(title.error());
  if (!types) return call.responder.reject(types.error());
  if (!default_path) return call.responder.reject(default_path.error());
  FileDialogRequest request;
  request.kind = FileDialogKind::save;
  request.file_types = std::move(*types);
  request.title = title->value_or("");
  request.parent_label = call.window;
  // Only the name is offered: where the file goes is the user's choice in the dialog.
  if (*default_path) request.suggested_name = std::filesystem::path(**default_path).filename().string();
  auto responder = take_responder(call);
  call.app.show_file_dialog(std::move(request), [responder](FileDialogOutcome outcome) {
    // A save dialog always yields at most one path.
    responder->resolve(paths_json(outcome, false));
  });
}

}  // namespace

// These three handlers take the call's responder themselves and answer when the dialog closes,
// instead of returning a value at once.
std::unique_ptr<Plugin> dialog_plugin() {
  return std::make_unique<TablePlugin>("dialog",
                                       std::vector<PluginCommand>{{"message", message}, {"open", open}, {"save", save}});
}

}  // namespace qv::framework
